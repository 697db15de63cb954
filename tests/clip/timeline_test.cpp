// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "scene_fixture.hpp"

namespace cliptest {
namespace {

TEST(Timeline, RootEntersFrameOneAfterItsChildren) {
    World w;
    w.add(def("Kid", 1));
    w.add(def("Root", 3, {instance("kid", "Kid", 1, 3)}));
    w.logFrames("Root", 3);
    w.logFrames("Kid", 1);
    Clip& root = w.start("Root");
    EXPECT_EQ(w.log, (std::vector<std::string>{"kid:1", "root:1"}));
    EXPECT_EQ(root.currentFrame(), 1);
    ASSERT_NE(root.child("kid"), nullptr);
    w.scene->tick();
    EXPECT_EQ(root.currentFrame(), 2);
}

}  // namespace
}  // namespace cliptest
