// SPDX-License-Identifier: MIT
// The back key with the exit dialog, and the pause window.
#include <algorithm>
#include <map>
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

// Web views are drawn above every clip, so the open dialog hides the views of the screen
// beneath that its card overlaps, and gives each back at its own viewport on cancel.
namespace {

struct Beneath {
    const char* what;
    std::vector<std::string> hidden;  // pages hidden under the dialog
    std::vector<std::string> shown;   // pages left showing (the dialog's own panel included)
};

TEST_F(Flow, DialogHidesTheViewsItsCardOverlapsAndGivesThemBackOnCancel) {
    const Beneath cases[] = {
        {"result", {"ad9.html"}, {"ad.html", "ad9.html"}},
        {"failed", {"ad9.html"}, {"ad.html", "ad9.html"}},
        {"pause window", {"ad9.html"}, {"ad.html", "ad9.html"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.reset();
        SetUp();
        toTitle();
        std::string what = c.what;
        playFromTitle(1);
        if (what == "result") clearRun();
        if (what == "failed") failRun();
        if (what == "pause window") {
            startRun();
            click("game1/pauseBtn");
        }
        std::map<platform::ViewId, platform::headless::WebView> before;
        for (const auto* v : openViews()) before[v->id] = *v;

        auto at = mark();
        key();
        ASSERT_EQ(frameOf("end"), 2);
        auto panel = *backend.lastOpenView();
        std::vector<std::string> hidden, shown;
        for (const auto* v : openViews()) {
            auto page = v->url.substr(v->url.rfind('/') + 1);
            (v->viewport ? shown : hidden).push_back(page.substr(0, page.find('?')));
        }
        EXPECT_EQ(hidden, c.hidden);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(backend.webViews().at(panel).viewport, (platform::Viewport{20, 220, 600, 360}));
        // Well past a refresh: the banner beneath goes on reloading.
        session->advanceMs(47000);
        EXPECT_EQ(count(effects(at), "reload"), 1);

        click("end/can_btn1");
        EXPECT_EQ(count(effects(at), "web-dispose"), 1);  // the dialog's panel alone
        EXPECT_EQ(count(effects(at), "web-load ad9.html"), 1);
        for (const auto& [id, was] : before) {
            const auto& now = backend.webViews().at(id);
            EXPECT_FALSE(now.disposed);
            EXPECT_EQ(now.viewport, was.viewport) << id;
            EXPECT_EQ(now.loads, was.loads) << id;
        }
        EXPECT_TRUE(backend.staleWebCalls().empty());
    }
}

TEST_F(Flow, ScreensChangingBeneathTheDialogCloseTheirViewsAndNewOnesStartHidden) {
    // Stage 4's spinner reaches the standing box while the pause window is up.
    unlockUpTo(4);
    toTitle();
    playFromTitle(4);
    startRun();
    click("game4/pauseBtn");
    auto windowViews = openViews();
    ASSERT_EQ(windowViews.size(), 2u);
    auto windowBanner = windowViews[0]->id, windowPanel = windowViews[1]->id;
    key();
    ASSERT_EQ(backend.webViews().at(windowPanel).viewport, std::nullopt);

    auto at = mark();
    ASSERT_TRUE(session->runUntilLabel("failed", 200));
    EXPECT_EQ(frameOf("end"), 2);
    // The window's views close as the screen goes, the hidden one too.
    EXPECT_TRUE(backend.webViews().at(windowBanner).disposed);
    EXPECT_TRUE(backend.webViews().at(windowPanel).disposed);
    EXPECT_EQ(openPages(), (Effects{"ad9.html", "ad.html", "ad9.html"}));
    // The failed screen's panel lies under the card from its opening on: it is never placed.
    auto failedPanel = *backend.lastOpenView();
    EXPECT_EQ(backend.webViews().at(failedPanel).viewport, std::nullopt);
    for (const auto& line : lines("web-viewport", at)) {
        if (line.find("\"view\":" + std::to_string(failedPanel) + ",") == std::string::npos) {
            continue;
        }
        EXPECT_NE(line.find("\"viewport\":null"), std::string::npos) << line;
    }

    click("end/can_btn1");
    EXPECT_EQ(backend.webViews().at(failedPanel).viewport, (platform::Viewport{20, 220, 600, 360}));
    EXPECT_EQ(backend.webViews().at(failedPanel).loads, 1);
    EXPECT_EQ(openPages(), (Effects{"ad.html", "ad9.html"}));
    EXPECT_TRUE(backend.staleWebCalls().empty());
}

TEST_F(Flow, AnInterstitialOpenedBeneathTheDialogWaitsHiddenUntilCancel) {
    unlockUpTo(2);
    toTitle();
    root().hitw = 2;
    playFromTitle(1);
    startRun();
    key();  // over the running stage; the third failure comes beneath it
    session->pointerDown(320, 700);
    session->pointerMove(20, 700);
    ASSERT_TRUE(session->runUntilLabel("failed", 120));
    session->pointerUp(20, 700);
    ASSERT_EQ(frameOf("failed"), 3);
    auto interstitial = *backend.lastOpenView();
    EXPECT_EQ(backend.webViews().at(interstitial).viewport, std::nullopt);
    EXPECT_EQ(openPages(), (Effects{"ad9.html", "ad7.html"}));

    click("end/can_btn1");
    EXPECT_EQ(backend.webViews().at(interstitial).viewport,
              (platform::Viewport{52, 300, 540, 450}));
    EXPECT_EQ(backend.webViews().at(interstitial).loads, 1);
    click("failed/cmwind2_btn");
    EXPECT_EQ(openPages(), (Effects{"ad.html", "ad9.html"}));
}

}  // namespace
