// SPDX-License-Identifier: MIT
// Pausing a run: the pause button and its window, the background, the music loop, and
// pauses that overlap.
#include <functional>

#include "game/play/star_pickup.hpp"
#include "play_harness.hpp"

namespace {

using playtest::PlayTest;

class PlayPause : public PlayTest {
public:
    void pauseButton() { ASSERT_FALSE(session->clickClip(label() + "/pauseBtn")); }
    void resumeButton() { ASSERT_FALSE(session->clickClip(label() + "/pausew/can_btn1")); }
    // The pause button while the open window's art lies over it: as if it did not.
    void pauseButtonThroughTheWindow() {
        screen().pausew.clip()->setVisible(false);
        pauseButton();
        screen().pausew.clip()->setVisible(true);
    }
    bool courseRunning() { return screen().lineMC.clip()->isPlaying(); }
    bool starTesting() {
        // A star that is not taken tests on every tick while the run goes.
        auto* s = screen().lineMC.clip()->find("linemove/app1")->controllerAs<game::StarPickup>();
        return s && !s->hit() && screen().lineMC.clip()->isPlaying();
    }
    // The lines of the trace from `from` about sounds and the pause window, as
    // "play Bgm", "stop 1", in order.
    std::vector<std::string> audio(std::size_t from) {
        std::vector<std::string> out;
        for (const auto& l : events(from, {"play", "stop"})) {
            auto field = [&l](const std::string& key) {
                auto at = l.find("\"" + key + "\":");
                if (at == std::string::npos) return std::string();
                at += key.size() + 3;
                auto end = l.find_first_of(",}", at);
                std::string v = l.substr(at, end - at);
                if (!v.empty() && v[0] == '"') v = v.substr(1, v.size() - 2);
                return v;
            };
            if (l.starts_with("{\"ev\":\"play\"")) {
                out.push_back("play " + field("sound") + " " + field("offset") + " " +
                              field("loops"));
            } else {
                out.push_back("stop " + field("id"));
            }
        }
        return out;
    }
};

TEST_F(PlayPause, ThePauseButtonHoldsTheRunAndResumeRestartsTheMusic) {
    startRun(1);
    const auto bgm = std::to_string(screen().bgmChannel());
    session->pointerDown(320, 700);
    session->pointerMove(320, 650);
    session->advanceTicks(2);
    auto from = mark();
    pauseButton();
    EXPECT_EQ(audio(from), (std::vector<std::string>{"play ClickSE 0 1", "stop " + bgm}));
    EXPECT_EQ(screen().pausew.clip()->currentFrame(), 2);
    EXPECT_FALSE(box().live());
    EXPECT_FALSE(courseRunning());
    EXPECT_EQ(liveBgm(), 0);
    // The button's press animation plays once and comes back to rest on "off".
    auto* btn = screen().pauseBtn.clip();
    EXPECT_TRUE(btn->isPlaying());
    session->advanceTicks(btn->totalFrames() - 1);
    EXPECT_EQ(btn->currentFrame(), 1);
    EXPECT_FALSE(btn->isPlaying());
    // The finger goes on moving; the paused box does not.
    session->pointerDown(320, 650);
    session->pointerMove(300, 500);
    session->advanceTicks(3);
    EXPECT_EQ(boxClip().y(), 650);
    session->pointerUp(300, 500);

    from = mark();
    resumeButton();
    EXPECT_EQ(audio(from), (std::vector<std::string>{"play ClickSE 0 1", "play Bgm 0 10"}));
    EXPECT_EQ(screen().pausew.clip()->currentFrame(), 1);
    EXPECT_TRUE(box().live());
    EXPECT_FALSE(box().dragging()) << "the drag under way at the pause does not go on";
    EXPECT_TRUE(courseRunning());
    EXPECT_EQ(liveBgm(), 1);
}

TEST_F(PlayPause, TheBackgroundPausesWithoutTheWindowAndReturningResumes) {
    startRun(1);
    const auto bgm = std::to_string(screen().bgmChannel());
    auto from = mark();
    session->deactivate();
    EXPECT_EQ(audio(from), std::vector<std::string>{"stop " + bgm});
    EXPECT_EQ(screen().pausew.clip()->currentFrame(), 1);
    EXPECT_FALSE(box().live());
    from = mark();
    session->activate();
    EXPECT_EQ(audio(from), std::vector<std::string>{"play Bgm 0 10"});
    EXPECT_TRUE(box().live());
    EXPECT_TRUE(courseRunning());
}

TEST_F(PlayPause, TheMusicLoopsOnItsOwnPlaybackOnly) {
    startRun(1);
    const auto first = screen().bgmChannel();
    auto from = mark();
    ASSERT_TRUE(session->completePlayback(first));
    EXPECT_EQ(audio(from), std::vector<std::string>{"play Bgm 0 10"});
    const auto second = screen().bgmChannel();
    EXPECT_NE(second, first);
    // A one-shot sound's end is not the music's.
    from = mark();
    pauseButton();
    resumeButton();
    auto click = backend.lastPlaybackOf("ClickSE");
    ASSERT_TRUE(click);
    ASSERT_TRUE(session->completePlayback(*click));
    EXPECT_EQ(liveBgm(), 1);
    ASSERT_TRUE(session->completePlayback(screen().bgmChannel()));
    EXPECT_EQ(liveBgm(), 1);
}

// Holds overlap: the run goes on only when the last one is given back, the box comes
// back if it was live before the first, and the music never plays twice.
TEST_F(PlayPause, OverlappingPausesResumeOnceWhenTheLastIsGivenBack) {
    using Step = std::function<void(PlayPause&)>;
    const Step button = [](PlayPause& t) { t.pauseButton(); };
    const Step resume = [](PlayPause& t) { t.resumeButton(); };
    const Step buttonAgain = [](PlayPause& t) { t.pauseButtonThroughTheWindow(); };
    const Step windowResumeCall = [](PlayPause& t) { t.screen().unPauseControl(); };
    const Step away = [](PlayPause& t) { t.session->deactivate(); };
    const Step back = [](PlayPause& t) { t.session->activate(); };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool runningAfterEach[4];
    };
    const Case cases[] = {
        {"window, background, return, resume",
         {button, away, back, resume},
         {false, false, false, true}},
        {"background, window, return, resume",
         {away, button, back, resume},
         {false, false, false, true}},
        {"window, window again, resume", {button, buttonAgain, resume}, {false, false, true}},
        {"background twice, return", {away, away, back}, {false, false, true}},
        {"return without leaving", {back}, {true}},
        {"resume without the window", {windowResumeCall}, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startRun(3);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto from = mark();
            c.steps[i](*this);
            const bool running = c.runningAfterEach[i];
            EXPECT_EQ(box().live(), running) << "after step " << i;
            EXPECT_EQ(courseRunning(), running) << "after step " << i;
            EXPECT_EQ(liveBgm(), running ? 1 : 0) << "after step " << i;
            // Only the step that gives the run back starts the music.
            const bool resumed = running && (i == 0 ? false : !c.runningAfterEach[i - 1]);
            int bgmPlays = 0;
            for (const auto& s : sounds(from)) bgmPlays += s == "Bgm" ? 1 : 0;
            EXPECT_EQ(bgmPlays, resumed ? 1 : 0) << "after step " << i;
        }
        // The pause window ends at rest.
        EXPECT_EQ(screen().pausew.clip()->currentFrame(), 1);
    }
}

TEST_F(PlayPause, ASecondClickOnThePauseButtonIsIgnoredWhileTheWindowIsOpen) {
    startRun(3);
    pauseButton();
    const auto from = mark();
    pauseButtonThroughTheWindow();
    EXPECT_TRUE(sounds(from).empty());
    EXPECT_EQ(screen().pausew.clip()->currentFrame(), 2);
}

// Two Pause calls in a row record that the box was not live.
TEST_F(PlayPause, TwoBoxPausesInARowLeaveTheBoxInert) {
    struct Case {
        int pauses;
        int resumes;
        bool live;
    };
    for (const auto& c :
         {Case{1, 1, true}, Case{1, 2, true}, Case{2, 1, false}, Case{2, 3, false}}) {
        SCOPED_TRACE(std::to_string(c.pauses) + " pauses, " + std::to_string(c.resumes) +
                     " resumes");
        startRun(3);
        for (int i = 0; i < c.pauses; ++i) box().Pause();
        for (int i = 0; i < c.resumes; ++i) box().unPause();
        EXPECT_EQ(box().live(), c.live);
        session->pointerDown(320, 700);
        session->pointerMove(350, 700);
        session->advanceTicks(1);
        EXPECT_EQ(boxClip().x(), c.live ? 350 : 320);
        session->pointerUp(350, 700);
    }
}

// The goal pauses the box a second time while the window holds it.
TEST_F(PlayPause, AGoalReachedUnderTheWindowLeavesTheBoxStandingAfterResume) {
    startRun(6);
    pauseButton();
    ASSERT_GT(tickUntilSound("Jin", 70), 0);
    resumeButton();
    EXPECT_FALSE(box().live());
    EXPECT_TRUE(courseRunning());
    EXPECT_EQ(liveBgm(), 1) << "the resume plays the music until the end step";
    ASSERT_TRUE(session->runUntilLabel("result", 70));
}

TEST_F(PlayPause, ASpinnerEndsTheRunWhileTheWindowIsOpen) {
    startRun(4);
    pauseButton();
    ASSERT_EQ(tickUntilSound("Scream", 30), 15);
    ASSERT_TRUE(session->runUntilLabel("failed", 70));
    EXPECT_EQ(root().flag, 4);
}

// After TimeUp or Gole the pause button and the application's events change nothing.
TEST_F(PlayPause, AfterTheEndNeitherThePauseButtonNorTheBackgroundActs) {
    for (int stage : {2, 11}) {
        SCOPED_TRACE(stage);
        startRun(stage);
        session->advanceTicks(1);  // stage 2 misses, stage 11 reaches its goal
        const auto from = mark();
        EXPECT_TRUE(session->clickClip(label() + "/pauseBtn").has_value())
            << "the disabled button takes no click";
        session->deactivate();
        session->activate();
        EXPECT_TRUE(audio(from).empty());
        EXPECT_EQ(screen().pausew.clip()->currentFrame(), 1);
    }
}

}  // namespace
