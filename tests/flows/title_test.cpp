// SPDX-License-Identifier: MIT
// The title, its launch ad window, the sound switch, shares and the privacy button.
#include <algorithm>
#include <string>
#include <vector>

#include "flow_fixture.hpp"

namespace {

using flowtest::Flow;
using Effects = std::vector<std::string>;

TEST_F(Flow, FirstTitleEntryIsCoveredByTheLaunchWindow) {
    boot();
    EXPECT_EQ(root().hitw, 0);
    EXPECT_TRUE(root().cmw);
    EXPECT_EQ(openPages(), (Effects{"cm1.html", "ad.html"}));
    EXPECT_EQ(backend.openWebViews()[0]->viewport, (platform::Viewport{52, 300, 540, 450}));
    // The back key is cancelled but opens nothing while the window is up.
    auto at = mark();
    key();
    EXPECT_EQ(effects(at), (Effects{"key back cancelled"}));
    EXPECT_EQ(frameOf("end"), 1);

    at = mark();
    click("cm/cmwind_btn");
    EXPECT_EQ(effects(at), (Effects{"play ClickSE", "web-dispose"}));
    EXPECT_FALSE(root().cmw);
    EXPECT_EQ(frameOf("cm"), 2);
    EXPECT_EQ(openPages(), (Effects{"ad.html"}));  // the title's banner stays
    // It reacts once per showing.
    at = mark();
    (void)session->clickClip("cm/cmwind_btn");
    EXPECT_TRUE(effects(at).empty());
    key();
    EXPECT_EQ(frameOf("end"), 2);
}

TEST_F(Flow, TitleArmsNothingOnItsFirstTick) {
    backend.setWebViewsAvailable(false);
    session->start();
    ASSERT_TRUE(session->runUntilLabel("title", 60));
    EXPECT_EQ(frameOf("title"), 1);
    for (const char* b :
         {"title/startBtn", "title/twittBtn", "title/lineBtn", "title/web_btn1", "title/myuBtn"}) {
        auto* c = clipAt(b);
        ASSERT_NE(c, nullptr) << b;
        EXPECT_FALSE(c->hasPointerHandlers()) << b;
    }
    session->advanceTicks(1);
    EXPECT_EQ(frameOf("title"), 2);
    EXPECT_TRUE(clipAt("title/startBtn")->hasPointerHandlers());
}

TEST_F(Flow, SoundSwitchFollowsTheRecordAndWritesEachClick) {
    struct Case {
        bool storedOff;
        int frame;
        Effects entryVolumes;
        Effects firstClick;
    } cases[] = {
        {false, 1, {"volume 0.4"}, {"play ClickSE", "write soundd true", "flush", "volume 0"}},
        // Created on frame 1 (0.4), then sent to frame 2 by the set-up (0).
        {true,
         2,
         {"volume 0.4", "volume 0"},
         {"play ClickSE", "write soundd false", "flush", "volume 0.4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedOff);
        session.reset();
        SetUp();
        record().set("soundd", c.storedOff);
        auto at = mark();
        toTitle();
        Effects volumes;
        for (auto& e : effects(at)) {
            if (e.starts_with("volume")) volumes.push_back(e);
        }
        EXPECT_EQ(volumes, c.entryVolumes);
        EXPECT_EQ(frameOf("title/myuBtn"), c.frame);
        EXPECT_EQ(backend.masterVolume(), c.storedOff ? 0 : 0.4);

        at = mark();
        click("title/myuBtn");
        EXPECT_EQ(effects(at), c.firstClick);
        EXPECT_EQ(frameOf("title/myuBtn"), 3 - c.frame);
        click("title/myuBtn");
        EXPECT_EQ(frameOf("title/myuBtn"), c.frame);
        EXPECT_EQ(std::get<bool>(record().values().at("soundd")), c.storedOff);
    }
}

TEST_F(Flow, TitleSharesTheStoredBestAndOpensTheStore) {
    record().set("best", std::int32_t{12});
    toTitle();
    auto at = mark();
    click("title/twittBtn");
    click("title/lineBtn");
    click("title/web_btn1");
    click("title/twittBtn");  // still armed
    const std::string msg =
        "「ミルダン」レベル12までクリア！ http://mirudan.example.com/android/index.html";
    EXPECT_EQ(
        effects(at),
        (Effects{"play ClickSE", "link twitter://post?message=" + msg + " %ef%bc%83ゾルト _self",
                 "play ClickSE", "link line://msg/text/?" + msg + " _self", "play ClickSE",
                 "link https://mirudan.example.com/android/index.html _self", "play ClickSE",
                 "link twitter://post?message=" + msg + " %ef%bc%83ゾルト _self"}));
    // Each pressed button plays its press animation.
    EXPECT_TRUE(clipAt("title/web_btn1")->isPlaying());
    EXPECT_EQ(session->label(), "title");
}

TEST_F(Flow, TitleSharesLevelZeroOnAFreshRecordAndIosTags) {
    backend.setMaker("iOS");
    toTitle();
    auto at = mark();
    click("title/twittBtn");
    EXPECT_EQ(effects(at).back(),
              "link twitter://post?message=「ミルダン」レベル0までクリア！ "
              "http://mirudan.example.com/apple/index.html #ゾルト _self");
}

TEST_F(Flow, PrivacyButtonOpensOnThePressOnce) {
    toTitle();
    const std::string page = "link https://mirudan.example.com/android/privacy-policy.html _self";
    auto* button = clipAt("title/pBtn");
    ASSERT_NE(button, nullptr);
    auto at = mark();
    auto error = session->pressClip("title/pBtn");
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(effects(at), (Effects{page}));  // no click sound
    EXPECT_EQ(button->currentLabel(), "on");
    // Pressing again while "on" opens nothing; the release brings it back.
    session->pressClip("title/pBtn");
    session->releaseClip("title/pBtn");
    EXPECT_EQ(effects(at).size(), 1u);
    EXPECT_EQ(button->currentLabel(), "off");
    session->pressClip("title/pBtn");
    EXPECT_EQ(effects(at), (Effects{page, page}));

    // Sliding off returns it to "off"; the release that follows over it changes nothing.
    auto box = button->worldBounds();
    session->pointerMove(box.right + 40, box.bottom + 40);
    EXPECT_EQ(button->currentLabel(), "off");
    session->releaseClip("title/pBtn");
    EXPECT_EQ(button->currentLabel(), "off");
    EXPECT_EQ(effects(at).size(), 2u);
    session->pressClip("title/pBtn");
    EXPECT_EQ(effects(at).size(), 3u);
}

TEST_F(Flow, StartClosesTheBannerAndReturningResetsTheTitle) {
    toTitle();
    root().hitw = 2;
    auto at = mark();
    click("title/startBtn");
    EXPECT_EQ(effects(at),
              (Effects{"play ClickSE", "web-dispose", "web-load ad.html", "nav colection"}));
    click("colection/titleBtn");
    session->advanceTicks(2);
    EXPECT_EQ(session->label(), "title");
    EXPECT_EQ(root().hitw, 0);
    EXPECT_TRUE(root().cmw);
    EXPECT_EQ(openPages(), (Effects{"cm1.html", "ad.html"}));
    key();
    EXPECT_EQ(frameOf("end"), 1);
}

}  // namespace

namespace {

TEST_F(Flow, SoundOffIsVolumeZeroNotSilenceByOmission) {
    record().set("soundd", true);
    toTitle();
    auto at = mark();
    playFromTitle(1);
    failRun();
    auto after = effects(at);
    EXPECT_NE(std::find(after.begin(), after.end(), "play Bgm"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "play Scream"), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), "volume 0.4"), after.end());
    EXPECT_EQ(backend.masterVolume(), 0);
}

}  // namespace

namespace {

TEST_F(Flow, TitleBannerIsPlacedByTheScreenOfTheDevice) {
    backend.setMaker("iOS 17");
    backend.setVisibleBounds({720, 960});
    boot();
    const auto* banner = backend.openWebViews().back();
    EXPECT_TRUE(banner->url.starts_with("https://mirudan.example.com/ad/ios/morvek/ad2.html?"));
    EXPECT_EQ(banner->url.size(),
              std::string("https://mirudan.example.com/ad/ios/morvek/ad2.html?").size() + 13);
    EXPECT_EQ(banner->viewport, (platform::Viewport{-40, 860, 720, 960}));
}

}  // namespace
