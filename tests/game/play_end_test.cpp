// SPDX-License-Identifier: MIT
// The end of a run: the failure and clear sequences, their end steps, and triggers that
// overlap within the second.
#include <functional>
#include <optional>

#include "game/save/save_record.hpp"
#include "play_harness.hpp"

namespace {

using playtest::PlayTest;

class PlayEnd : public PlayTest {
public:
    std::optional<platform::Value> stored(const std::string& key) {
        const auto& values = backend.record(backend.appId()).values();
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    int navigations(std::size_t from) { return static_cast<int>(events(from, {"nav"}).size()); }
    void firstSoundIn(const char* name, int maxTicks) {
        ASSERT_GT(tickUntilSound(name, maxTicks), 0) << name;
    }
};

// Each trigger runs its whole sequence; the first end step to fire picks the screen,
// 1000 ms after its trigger.
TEST_F(PlayEnd, OverlappingTriggersEachRunTheirSequence) {
    using Act = std::function<void(PlayEnd&)>;
    struct Case {
        const char* name;
        int stage;
        Act first;  // up to the tick of the first trigger
        Act then;   // within the second after it
        std::vector<std::string> sounds;
        const char* next;
        bool cleared;
    };
    const Act nothing = [](PlayEnd&) {};
    const Act scream = [](PlayEnd& t) { t.firstSoundIn("Scream", 70); };
    const Act jingle = [](PlayEnd& t) { t.firstSoundIn("Jin", 70); };
    const Act toNearGoal = [](PlayEnd& t) {
        t.grab(100, 800);
        t.dragBoxTo(320, 640);
    };
    const Act offTheTrack = [](PlayEnd& t) {
        t.grab(100, 800);
        t.dragBoxTo(420, 700, 20);
        t.session->advanceTicks(1);
    };
    const std::vector<Case> cases = {
        {"a miss", 2, scream, nothing, {"Scream"}, "failed", false},
        {"a clear",
         5,
         [](PlayEnd& t) {
             t.grab(100, 800);
             t.session->pointerMove(100, 740);
             t.firstSoundIn("Jin", 5);
         },
         nothing,
         {"Jin"},
         "result",
         true},
        {"a hazard, then the box leaves the course",
         9,
         scream,
         offTheTrack,
         {"Scream", "Scream"},
         "failed",
         false},
        {"two hazards in the same tick", 8, scream, nothing, {"Scream", "Scream"}, "failed", false},
        {"a hazard, then the goal", 9, scream, toNearGoal, {"Scream", "Jin"}, "failed", true},
        {"a miss, then the goal reaches the standing box",
         10,
         scream,
         jingle,
         {"Scream", "Jin"},
         "failed",
         true},
        {"the goal, then a hazard reaches the standing box",
         11,
         jingle,
         scream,
         {"Jin", "Scream"},
         "result",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startRun(c.stage);
        const auto from = mark();
        c.first(*this);
        const double triggered = session->nowMs();
        c.then(*this);
        session->pointerUp(0, 0);
        const auto key = game::stageKey(c.stage);
        EXPECT_EQ(stored(key).has_value(), c.cleared);
        if (c.cleared) {
            EXPECT_EQ(root().result_score, 0);
            EXPECT_EQ(root().result_stage, std::to_string(c.stage));
        }
        ASSERT_LT(session->nowMs(), triggered + 999.5);
        session->advanceMs(triggered + 999.5 - session->nowMs());
        EXPECT_EQ(label(), game::AppRoot::gameLabel(c.stage)) << "the end step waits 1000 ms";
        session->advanceMs(1);
        EXPECT_EQ(label(), c.next);
        EXPECT_EQ(root().flag, c.stage);
        // Every end step of the screen went with it: one navigation, nothing later.
        session->advanceMs(2000);
        EXPECT_EQ(label(), c.next);
        EXPECT_EQ(navigations(from), 1);
        EXPECT_EQ(sounds(from), c.sounds);
    }
}

TEST_F(PlayEnd, TheClearSequenceRunsInItsOrder) {
    startRun(5);
    grab(100, 800);
    const auto from = mark();
    dragBoxTo(320, 640);
    const auto bgm = std::to_string(screen().bgmChannel());
    const auto app = backend.appId();
    std::vector<std::string> want = {
        "{\"ev\":\"play\",\"id\":" + std::to_string(*backend.lastPlaybackOf("Jin")) +
            ",\"sound\":\"Jin\",\"offset\":0,\"loops\":1}",
        "{\"ev\":\"write\",\"record\":\"" + app +
            "\",\"key\":\"stage5s\",\"type\":\"int\",\"value\":0}",
        "{\"ev\":\"flush\",\"record\":\"" + app + "\"}",
        "{\"ev\":\"write\",\"record\":\"" + app +
            "\",\"key\":\"best\",\"type\":\"int\",\"value\":5}",
        "{\"ev\":\"flush\",\"record\":\"" + app + "\"}",
        "{\"ev\":\"write\",\"record\":\"" + app +
            "\",\"key\":\"stage5\",\"type\":\"int\",\"value\":1}",
        "{\"ev\":\"flush\",\"record\":\"" + app + "\"}",
        "{\"ev\":\"stop\",\"id\":" + bgm + "}",
    };
    EXPECT_EQ(events(from, {"play", "write", "flush", "stop"}), want);
    EXPECT_FALSE(screen().pauseBtn.clip()->enabled());
}

TEST_F(PlayEnd, TheStageTextOfStageOneIsTheFullWidthDigit) {
    struct Case {
        int stage;
        std::vector<base::Vec2> path;  // box positions, in order, ending on the goal
        int stars;
        const char* text;
    };
    const Case cases[] = {
        // Round the second star: 50 to its side is out of reach of the contact areas.
        {1, {{320, 560}, {370, 520}, {370, 400}, {320, 360}, {320, 260}}, 2, "\xEF\xBC\x91"},
        {12, {{320, 640}}, 0, "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        startRun(c.stage);
        grab(120, 800);
        for (auto p : c.path) dragBoxTo(p.x, p.y);
        ASSERT_FALSE(box().live()) << "the goal was reached";
        EXPECT_EQ(root().result_score, c.stars);
        EXPECT_EQ(root().result_stage, c.text);
        EXPECT_EQ(std::get<std::int32_t>(*stored(game::stageStarsKey(c.stage))), c.stars);
        ASSERT_TRUE(session->runUntilLabel("result", 70));
        EXPECT_EQ(root().flag, c.stage);
    }
}

TEST_F(PlayEnd, AnEndStepOfAScreenThatWasLeftDoesNothing) {
    startRun(2);
    session->advanceTicks(1);  // the miss starts the end step
    ASSERT_TRUE(root().gotoLabel("colection"));
    scene().endOfEvent();
    const auto from = mark();
    session->advanceMs(3000);
    EXPECT_EQ(label(), "colection");
    EXPECT_EQ(root().flag, 0);
    for (const auto& nav : events(from, {"nav"})) EXPECT_EQ(nav.find("failed"), std::string::npos);
}

TEST_F(PlayEnd, AfterAHazardTheRunGoesOnUntilTheEndStepPausesIt) {
    startRun(9);
    firstSoundIn("Scream", 1);
    EXPECT_TRUE(box().live());
    EXPECT_TRUE(screen().lineMC.clip()->isPlaying() || screen().lineMC.clip()->totalFrames() == 1);
    EXPECT_EQ(liveBgm(), 0) << "TimeUp stops the music";
    // The box still follows the finger during the second.
    grab(100, 800);
    session->pointerMove(100, 790);
    session->advanceTicks(1);
    EXPECT_EQ(boxClip().y(), 690);
}

}  // namespace
