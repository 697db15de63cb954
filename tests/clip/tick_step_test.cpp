// SPDX-License-Identifier: MIT
// The shared tick step: when ticks fall due, the catch-up rule, and the order of one step.
#include <gtest/gtest.h>

#include "clip/tick_step.hpp"
#include "scene_fixture.hpp"

namespace cliptest {
namespace {

using clip::TickClock;
using clip::TickClockDef;

TickClockDef at(double frameRate, int maxCatchUp = 5) {
    TickClockDef d;
    d.frameRate = frameRate;
    d.maxCatchUp = maxCatchUp;
    return d;
}

TEST(TickClock, TickTimesAreTheSameNumberEveryLoopUses) {
    TickClock clock(at(60));
    EXPECT_DOUBLE_EQ(clock.timeOfTick(0), 0);
    EXPECT_EQ(clock.timeOfTick(3), 3 * 1000.0 / 60);
    EXPECT_EQ(clock.timeOfTick(600), 10000);
    EXPECT_THROW(TickClock(at(0)), std::invalid_argument);
}

struct DueCase {
    const char* name;
    std::vector<double> wallMs;  // successive passes of a loop; each runs all it is told
    std::vector<long long> due;
    double lagAfter;
};

class TickClockDue : public testing::TestWithParam<DueCase> {};

TEST_P(TickClockDue, RunsWhatIsDueAndDropsALongStall) {
    const auto& tc = GetParam();
    TickClock clock(at(100, 5));  // a tick every 10 ms
    std::vector<long long> got;
    for (double wall : tc.wallMs) {
        long long due = clock.dueAt(wall);
        got.push_back(due);
        for (long long i = 0; i < due; ++i) clock.countTick();
    }
    EXPECT_EQ(got, tc.due);
    EXPECT_DOUBLE_EQ(clock.lagMs(), tc.lagAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TickClockDue,
    testing::Values(DueCase{"OnTime", {5, 10, 19, 20, 40}, {0, 1, 0, 1, 2}, 0},
                    DueCase{"AtMostFiveBackToBack", {50, 60}, {5, 1}, 0},
                    // 100 ms late: five run, five are dropped, and the game goes on from there.
                    DueCase{"StallDropsTheRest", {100, 105, 110, 120}, {5, 0, 1, 1}, 50}),
    [](const auto& info) { return info.param.name; });

TEST(TickClock, SleepsUntilTheNextTickAfterALag) {
    TickClock clock(at(100, 2));
    EXPECT_DOUBLE_EQ(clock.msUntilNextTick(4), 6);
    EXPECT_EQ(clock.dueAt(100), 2);  // eight dropped: 80 ms behind
    clock.countTick();
    clock.countTick();
    EXPECT_DOUBLE_EQ(clock.msUntilNextTick(100), 10);
    EXPECT_LE(clock.msUntilNextTick(111), 0);
}

// One step: the clock moves (timers due fire first), then the tick, then the hooks after.
TEST(StepTick, TimersDueFireBeforeTheTickAndTheTickIsCounted) {
    World w;
    w.add(def("Root", 1));
    std::unique_ptr<clip::Timer> timer;
    clip::Subscription fired;
    w.on("Root", [&](Clip& c, TestController& ctl) {
        ctl.subs.push_back(c.onTick([&] { w.note("tick@" + std::to_string(w.scene->now())); }));
    });
    w.start("Root");
    timer = std::make_unique<clip::Timer>(*w.scene, 15, 1);
    fired = timer->onTimer([&] { w.note("timer@" + std::to_string(w.scene->now())); });
    timer->start();

    TickClock clock(at(100));
    clip::TickHooks hooks;
    hooks.beforeTick = [&](long long k) { w.note("before " + std::to_string(k)); };
    hooks.afterTick = [&] { w.note("after"); };
    EXPECT_TRUE(clip::stepTick(*w.scene, clock, hooks));
    EXPECT_TRUE(clip::stepTick(*w.scene, clock, hooks));
    EXPECT_EQ(clock.ticks(), 2);
    EXPECT_EQ(w.scene->tickCount(), 2);
    EXPECT_EQ(w.log,
              (std::vector<std::string>{"before 1", "tick@10.000000", "after", "timer@15.000000",
                                        "before 2", "tick@20.000000", "after"}));
}

TEST(StepTick, AGameThatStoppedOnTheWayRunsNoTick) {
    World w;
    w.add(def("Root", 1));
    w.start("Root");
    TickClock clock(at(100));
    bool quit = false;
    clip::TickHooks hooks;
    hooks.stopped = [&] { return quit; };
    // A timer on the way ends the game: the clock has moved, the tick does not run.
    hooks.moveClockTo = [&](double ms) {
        w.scene->advanceClockTo(ms);
        quit = ms >= 30;
    };
    EXPECT_EQ(clip::runDueTicks(*w.scene, clock, 55, hooks), 2);
    EXPECT_EQ(clock.ticks(), 2);
    EXPECT_EQ(w.scene->tickCount(), 2);
    EXPECT_DOUBLE_EQ(w.scene->now(), 30);
    EXPECT_FALSE(clip::stepTick(*w.scene, clock, hooks));
}

}  // namespace
}  // namespace cliptest
