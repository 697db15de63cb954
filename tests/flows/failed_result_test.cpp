// SPDX-License-Identifier: MIT
// The failed screen with its failure count and interstitial, and the result screen.
#include <string>
#include <vector>

#include "flow_fixture.hpp"

namespace {

using flowtest::Flow;
using Effects = std::vector<std::string>;

// One failure after another, on the stages named, with visits to the title in between.
TEST_F(Flow, EveryThirdFailureSinceTheTitleShowsTheInterstitial) {
    unlockUpTo(9);
    struct Step {
        int stage;  // 0: back to the title through the menu and the stage select
        int hitw;
        int frame;
    } steps[] = {
        {4, 1, 2}, {4, 2, 2}, {9, 0, 3},  // stages count together
        {9, 1, 2}, {1, 2, 2}, {1, 0, 3},  // the sixth brings it again
        {1, 1, 2}, {0, 0, 0},             // the title starts the count afresh
        {1, 1, 2}, {1, 2, 2}, {1, 0, 3},
    };
    toTitle();
    bool onTitle = true;
    for (const auto& step : steps) {
        SCOPED_TRACE("stage " + std::to_string(step.stage));
        if (step.stage == 0) {
            click("failed/menuBtn");
            click("colection/titleBtn");
            session->advanceTicks(2);
            click("cm/cmwind_btn");
            EXPECT_EQ(root().hitw, 0);
            onTitle = true;
            continue;
        }
        if (onTitle) {
            playFromTitle(step.stage);
            onTitle = false;
        } else {
            if (frameOf("failed") == 3) click("failed/cmwind2_btn");
            click("failed/menuBtn");
            click("colection/stage" + std::to_string(step.stage));
        }
        failRun();
        EXPECT_EQ(root().flag, step.stage);
        EXPECT_EQ(root().hitw, step.hitw);
        EXPECT_EQ(frameOf("failed"), step.frame);
        EXPECT_EQ(root().cmw, step.frame == 3);
        Effects pages = step.frame == 3 ? Effects{"ad7.html"} : Effects{"ad.html", "ad9.html"};
        EXPECT_EQ(openPages(), pages);
    }
}

TEST_F(Flow, InterstitialWindowHoldsTheBackKeyUntilClosed) {
    unlockUpTo(2);
    toTitle();
    root().hitw = 2;
    playFromTitle(1);
    failRun();
    ASSERT_EQ(frameOf("failed"), 3);
    EXPECT_EQ(backend.openWebViews()[0]->viewport, (platform::Viewport{52, 300, 540, 450}));
    EXPECT_EQ(clipAt("failed/menuBtn"), nullptr);  // menu and retry are not there to press
    key();
    EXPECT_EQ(frameOf("end"), 1);

    auto at = mark();
    click("failed/cmwind2_btn");
    EXPECT_EQ(effects(at),
              (Effects{"play ClickSE", "web-dispose", "web-load ad.html", "web-load ad9.html"}));
    EXPECT_FALSE(root().cmw);
    EXPECT_EQ(frameOf("failed"), 2);
    key();
    EXPECT_EQ(frameOf("end"), 2);
    click("end/can_btn1");
}

TEST_F(Flow, FailedButtonsCloseTheirAdsAndLeave) {
    unlockUpTo(8);
    struct Case {
        int stage;
        const char* button;
        const char* label;
    } cases[] = {{7, "failed/retryBtn", "game7"},
                 {7, "failed/menuBtn", "colection"},
                 {2, "failed/retryBtn", "game2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        session.reset();
        SetUp();
        toTitle();
        playFromTitle(c.stage);
        failRun();
        // The screen names the stage just played ("STAGE {stage}" in its layout).
        EXPECT_EQ(clipAt("failed")->prop("stage"), std::to_string(c.stage));
        auto at = mark();
        click(c.button);
        Effects got;
        for (auto& e : effects(at)) {
            if (!e.starts_with("web-load") && !e.starts_with("volume")) got.push_back(e);
        }
        EXPECT_EQ(got, (Effects{"play ClickSE", "web-dispose", "web-dispose",
                                std::string("nav ") + c.label}));
        if (c.label[0] == 'g') {
            EXPECT_EQ(frameOf(c.label), 1);  // a fresh run, waiting
        }
    }
}

TEST_F(Flow, FailedScreenAdsFailAlone) {
    unlockUpTo(2);
    toTitle();
    playFromTitle(1);
    failRun();
    auto views = backend.openWebViews();
    ASSERT_EQ(views.size(), 2u);
    auto banner = views[0]->id, panel = views[1]->id;
    session->webLoadError(banner);
    EXPECT_EQ(openPages(), (Effects{"ad9.html"}));
    session->webLoadError(panel);
    EXPECT_TRUE(openPages().empty());
    click("failed/retryBtn");  // still works, closing nothing
    EXPECT_EQ(session->label(), "game1");
}

TEST_F(Flow, WithoutWebViewsTheInterstitialWindowStillLeadsOn) {
    backend.setWebViewsAvailable(false);
    unlockUpTo(2);
    toTitle();
    root().hitw = 2;
    playFromTitle(1);
    failRun();
    EXPECT_EQ(frameOf("failed"), 3);
    click("failed/cmwind2_btn");
    EXPECT_EQ(frameOf("failed"), 2);
    click("failed/menuBtn");
    EXPECT_EQ(session->label(), "colection");
    EXPECT_TRUE(backend.webViews().empty());
}

TEST_F(Flow, ResultShowsTheStarsAndSharesTheStageText) {
    struct Case {
        double x;  // 320 goes through the three stars of stage 1; 280 passes beside them
        int score;
    } cases[] = {{320, 3}, {280, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        session.reset();
        SetUp();
        toTitle();
        playFromTitle(1);
        clearRun(c.x);
        EXPECT_EQ(root().result_score, c.score);
        EXPECT_EQ(frameOf("result/star"), c.score + 1);
        EXPECT_EQ(clipAt("result")->prop("stage"), "1");  // named as "STAGE 1", not "１"
        EXPECT_EQ(openPages(), (Effects{"ad.html", "ad9.html"}));
        EXPECT_EQ(backend.openWebViews()[1]->viewport, (platform::Viewport{20, 330, 600, 360}));
    }
    auto at = mark();
    click("result/twittBtn");
    click("result/lineBtn");
    const std::string msg =
        "「ミルダン」レベル１クリア！ http://mirudan.example.com/android/index.html";
    EXPECT_EQ(effects(at), (Effects{"play ClickSE",
                                    "link twitter://post?message=" + msg + " %ef%bc%83ゾルト _self",
                                    "play ClickSE", "link line://msg/text/?" + msg + " _self"}));
    EXPECT_EQ(openPages(), (Effects{"ad.html", "ad9.html"}));  // shares leave the screen as it was
}

TEST_F(Flow, ResultButtonsLeadOn) {
    struct Case {
        int stage;
        const char* button;
        const char* label;
    } cases[] = {
        {1, "result/nextBtn", "game2"},
        {1, "result/retryBtn", "game1"},
        {12, "result/menuBtn", "colection"},
        {20, "result/nextBtn", "game21"},
        {39, "result/nextBtn", "game40"},
        {21, "result/menuBtn", "colection"},
        // There is no stage 41: next after the last stage opens the second page.
        {40, "result/nextBtn", "colection2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stage) + " " + c.button);
        session.reset();
        SetUp();
        unlockUpTo(c.stage);
        toTitle();
        playFromTitle(c.stage);
        clearRun();
        EXPECT_EQ(root().result_stage, c.stage == 1 ? "１" : std::to_string(c.stage));
        auto at = mark();
        click(c.button);
        Effects got;
        for (auto& e : effects(at)) {
            if (!e.starts_with("web-load")) got.push_back(e);
        }
        EXPECT_EQ(got, (Effects{"play ClickSE", "web-dispose", "web-dispose",
                                std::string("nav ") + c.label}));
    }
}

TEST_F(Flow, ResultAdsFailAlone) {
    unlockUpTo(2);
    toTitle();
    playFromTitle(1);
    clearRun();
    auto views = backend.openWebViews();
    ASSERT_EQ(views.size(), 2u);
    auto banner = views[0]->id, panel = views[1]->id;
    session->webLoadError(panel);
    EXPECT_EQ(openPages(), (Effects{"ad.html"}));
    session->advanceMs(46500);
    EXPECT_EQ(backend.webViews().at(banner).reloads, 1);  // the banner keeps refreshing
    session->webLoadError(banner);
    EXPECT_TRUE(openPages().empty());
    click("result/menuBtn");
    EXPECT_EQ(session->label(), "colection");
}

}  // namespace
