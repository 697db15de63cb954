// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/headless/backend.hpp"

namespace {

using platform::headless::Backend;

TEST(HeadlessBackend, SameSeedSameNumbersInUnitRange) {
    Backend a(platform::headless::BackendDef{.seed = 7});
    Backend b(platform::headless::BackendDef{.seed = 7});
    for (int i = 0; i < 1000; ++i) {
        double x = a.services().random.next();
        ASSERT_EQ(x, b.services().random.next());
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
    }
}

}  // namespace
