// SPDX-License-Identifier: MIT
#include "flow_fixture.hpp"

namespace {

using flowtest::Flow;

TEST_F(Flow, BootReachesTitle) {
    boot();
    EXPECT_EQ(session->label(), "title");
    for (auto& l : backend.trace().lines()) std::cout << l << "\n";
}

}  // namespace
