// SPDX-License-Identifier: MIT
// The back key with the exit dialog, and the pause window.
#include <algorithm>
#include <string>
#include <vector>

#include "flow_fixture.hpp"
#include "game/play/pause_window.hpp"
#include "game/screens/failed_screen.hpp"

namespace {

using flowtest::Flow;
using Effects = std::vector<std::string>;

int count(const Effects& effects, const std::string& what) {
    int n = 0;
    for (const auto& e : effects) n += e == what;
    return n;
}

TEST_F(Flow, BackKeyOpensTheDialogOverARunningStageWithoutPausingIt) {
    toTitle();
    playFromTitle(1);
    startRun();
    session->pointerDown(320, 700);
    auto at = mark();
    key();
    EXPECT_EQ(effects(at), (Effects{"web-load ad9.html", "key back cancelled"}));
    EXPECT_EQ(frameOf("end"), 2);
    EXPECT_TRUE(root().cmw);
    EXPECT_EQ(backend.openWebViews().back()->viewport, (platform::Viewport{20, 220, 600, 360}));
    // The run goes on beneath: the box follows the finger and the music plays.
    session->pointerMove(320, 650);
    session->advanceTicks(2);
    EXPECT_DOUBLE_EQ(clipAt("game1/dBox")->y(), 650);
    EXPECT_EQ(count(effects(at), "stop"), 0);
}

TEST_F(Flow, OpenDialogStaysOverScreenChangesAndOpensNoSecondPanel) {
    toTitle();
    playFromTitle(1);
    key();
    auto panel = *backend.lastOpenView();
    failRun();  // beneath the dialog; the failed screen sets cmw false
    EXPECT_FALSE(root().cmw);
    auto at = mark();
    key();
    key();
    EXPECT_EQ(count(effects(at), "web-load ad9.html"), 0);
    EXPECT_EQ(frameOf("end"), 2);
    EXPECT_FALSE(backend.webViews().at(panel).disposed);

    at = mark();
    click("end/can_btn1");
    EXPECT_EQ(effects(at), (Effects{"play ClickSE", "web-dispose"}));
    EXPECT_TRUE(backend.webViews().at(panel).disposed);
    // The failed screen's banner and panel, opened beneath the dialog, stay the screen's.
    auto* failed = clipAt("failed")->controllerAs<game::FailedScreen>();
    EXPECT_TRUE(failed->swv().isOpen() && failed->cm1().isOpen());
    EXPECT_TRUE(session->leaks().empty());
    EXPECT_EQ(frameOf("end"), 1);
    EXPECT_FALSE(root().cmw);
    key();
    EXPECT_EQ(frameOf("end"), 2);
    EXPECT_NE(*backend.lastOpenView(), panel);  // a fresh panel
    click("end/can_btn1");
}

TEST_F(Flow, ExitEndsTheAppAtOnceWithoutClickOrAnimation) {
    toTitle();
    key();
    auto panel = *backend.lastOpenView();
    auto at = mark();
    click("end/end_btn1");
    EXPECT_EQ(effects(at), (Effects{"quit"}));
    EXPECT_TRUE(session->quitRequested());
    EXPECT_FALSE(backend.webViews().at(panel).disposed);  // the app ends with it showing
}

TEST_F(Flow, OtherKeysAreLeftToThePlatform) {
    toTitle();
    EXPECT_FALSE(session->key(platform::Key::Other, 66));
    EXPECT_EQ(frameOf("end"), 1);
}

TEST_F(Flow, BackKeyRunsOnceHoweverOftenTheTitleWasEntered) {
    toTitle();
    for (int i = 0; i < 4; ++i) {
        click("title/startBtn");
        click("colection/titleBtn");
        session->advanceTicks(2);
        click("cm/cmwind_btn");
    }
    auto at = mark();
    key();
    EXPECT_EQ(effects(at), (Effects{"web-load ad9.html", "key back cancelled"}));
    click("end/can_btn1");
}

TEST_F(Flow, PauseWindowOpensItsAdsAndResumeClosesThem) {
    toTitle();
    playFromTitle(1);
    startRun();
    auto at = mark();
    click("game1/pauseBtn");
    auto opened = effects(at);
    EXPECT_EQ(frameOf("game1/pausew"), 2);
    EXPECT_EQ(opened, (Effects{"play ClickSE", "web-load ad.html", "web-load ad9.html"}));
    EXPECT_FALSE(root().cmw);  // the window leaves the back key live
    auto* window = clipAt("game1/pausew")->controllerAs<game::PauseWindow>();
    auto firstBanner = *window->swv().view();
    session->advanceMs(10500);
    EXPECT_EQ(window->swv().adtm(), 10);

    at = mark();
    click("game1/pausew/can_btn1");
    EXPECT_EQ(effects(at), (Effects{"play ClickSE", "web-dispose", "web-dispose", "play Bgm"}));
    EXPECT_EQ(frameOf("game1/pausew"), 1);
    EXPECT_FALSE(window->swv().refreshing());

    // A second pause opens fresh views, read at the new time, with the count at 0.
    std::string oldUrl = backend.webViews().at(firstBanner).url;
    click("game1/pauseBtn");
    EXPECT_NE(*window->swv().view(), firstBanner);
    EXPECT_NE(window->swv().url(), oldUrl);
    EXPECT_EQ(window->swv().adtm(), 0);
    key();  // the exit dialog opens over the window
    EXPECT_EQ(frameOf("end"), 2);
    click("end/can_btn1");
    click("game1/pausew/can_btn1");
}

TEST_F(Flow, PauseWindowBannerErrorClosesOnlyTheBanner) {
    toTitle();
    playFromTitle(1);
    startRun();
    click("game1/pauseBtn");
    auto* window = clipAt("game1/pausew")->controllerAs<game::PauseWindow>();
    session->webLoadError(*window->swv().view());
    EXPECT_FALSE(window->swv().refreshing());
    EXPECT_EQ(openPages(), (Effects{"ad9.html"}));
    auto at = mark();
    click("game1/pausew/can_btn1");
    EXPECT_EQ(effects(at), (Effects{"play ClickSE", "web-dispose", "play Bgm"}));
}

TEST_F(Flow, LeavingTheGameScreenWithThePauseWindowOpenClosesItsAds) {
    // Stage 4's spinner reaches the standing box while the window is up.
    unlockUpTo(4);
    toTitle();
    playFromTitle(4);
    startRun();
    click("game4/pauseBtn");
    auto at = mark();
    ASSERT_TRUE(session->runUntilLabel("failed", 200));
    auto after = effects(at);
    EXPECT_EQ(count(after, "web-dispose"), 2);
    EXPECT_EQ(count(after, "play Bgm"), 0);                    // the run is not resumed
    EXPECT_EQ(openPages(), (Effects{"ad.html", "ad9.html"}));  // the failed screen's own
    // The window's views close as the screen goes, before the failed screen opens its own:
    // never four views at once.
    auto firstLoad = std::find_if(after.begin(), after.end(),
                                  [](const std::string& e) { return e.starts_with("web-load"); });
    EXPECT_EQ(std::count(after.begin(), firstLoad, std::string("web-dispose")), 2)
        << testing::PrintToString(after);
}

}  // namespace

namespace {

TEST_F(Flow, DialogWorksWithoutItsPanel) {
    struct Case {
        bool webViews;
        bool panelError;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.webViews);
        session.reset();
        SetUp();
        backend.setWebViewsAvailable(c.webViews);
        toTitle();
        key();
        ASSERT_EQ(frameOf("end"), 2);
        if (c.panelError) session->webLoadError(*backend.lastOpenView());
        EXPECT_EQ(openPages(), c.webViews ? Effects{"ad.html"} : Effects{});
        auto at = mark();
        click("end/can_btn1");
        EXPECT_EQ(effects(at), (Effects{"play ClickSE"}));  // nothing left to close
        EXPECT_EQ(frameOf("end"), 1);
        EXPECT_FALSE(root().cmw);
    }
}

TEST_F(Flow, LaunchInterstitialIgnoresLoadErrorsUntilClosed) {
    boot();
    auto interstitial = backend.openWebViews()[0]->id;
    session->webLoadError(interstitial);
    EXPECT_FALSE(backend.webViews().at(interstitial).disposed);
    click("cm/cmwind_btn");
    EXPECT_TRUE(backend.webViews().at(interstitial).disposed);
    EXPECT_FALSE(root().cmw);
}

}  // namespace
