// SPDX-License-Identifier: MIT
// Asking AppRoot for the label already shown makes the screen afresh: its entry runs again.
#include "flow_fixture.hpp"

namespace flowtest {
namespace {

using Effects = std::vector<std::string>;

TEST_F(Flow, TheTitleAskedForAgainRunsItsEntryAndOpensTheLaunchWindowAgain) {
    toTitle();
    root().hitw = 2;
    root().cmw = false;
    auto at = mark();
    ASSERT_TRUE(session->gotoLabel("title"));
    session->advanceTicks(2);
    EXPECT_EQ(session->label(), "title");
    EXPECT_EQ(root().hitw, 0);
    EXPECT_TRUE(root().cmw);
    EXPECT_EQ(frameOf("cm"), 1);  // a new launch window, covering the title
    // The old title's banner goes before the new screen opens its views.
    EXPECT_EQ(effects(at),
              (Effects{"web-dispose", "volume 0.4", "web-load cm1.html", "web-load ad.html"}));
    EXPECT_EQ(openPages(), (Effects{"cm1.html", "ad.html"}));
    click("cm/cmwind_btn");
}

TEST_F(Flow, TheStageAskedForAgainRestartsTheRun) {
    toTitle();
    playFromTitle(1);
    startRun();
    session->pointerDown(320, 700);
    session->pointerMove(320, 600);
    session->advanceTicks(5);
    session->pointerUp(320, 600);
    ASSERT_EQ(frameOf("game1"), 2);
    const clip::Clip* box = clipAt("game1/dBox");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->y(), 700);

    ASSERT_TRUE(session->gotoLabel("game1"));
    EXPECT_EQ(session->label(), "game1");
    EXPECT_EQ(frameOf("game1"), 1);  // waiting for the first release again
    startRun();
    EXPECT_EQ(frameOf("game1"), 2);
    EXPECT_EQ(clipAt("game1/dBox")->y(), 700);  // the box back at its start
}

}  // namespace
}  // namespace flowtest
