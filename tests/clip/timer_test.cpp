// SPDX-License-Identifier: MIT
// Timers on the scene's clock: counts, stopping, destruction and firing order.
#include <gtest/gtest.h>

#include "scene_fixture.hpp"

namespace cliptest {
namespace {

using clip::Timer;

struct Fired {
    std::string who;
    double at;
    friend bool operator==(const Fired&, const Fired&) = default;
};
std::ostream& operator<<(std::ostream& os, const Fired& f) {
    return os << f.who << "@" << f.at;
}

struct TimerCase {
    const char* name;
    double interval;
    int repeat;
    int stopAtCount;  // the handler stops the timer at this count (0 = never)
    bool destroyInHandler;
    std::vector<double> advances;
    std::vector<double> firedAt;
    bool runningAfter;
};

class TimerRuns : public testing::TestWithParam<TimerCase> {};

TEST_P(TimerRuns, FiresOnTheClock) {
    const auto& tc = GetParam();
    World w;
    w.add(def("Root", 1));
    w.start("Root");
    auto timer = std::make_unique<Timer>(*w.scene, tc.interval, tc.repeat);
    std::vector<double> fired;
    auto sub = timer->onTimer([&] {
        fired.push_back(w.scene->now());
        if (tc.stopAtCount && timer->currentCount() == tc.stopAtCount) timer->stop();
        if (tc.destroyInHandler) timer.reset();
    });
    timer->start();
    for (double ms : tc.advances) w.scene->advanceClockTo(ms);
    EXPECT_EQ(fired, tc.firedAt);
    if (timer) {
        EXPECT_EQ(timer->running(), tc.runningAfter);
        EXPECT_EQ(timer->currentCount(), int(tc.firedAt.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimerRuns,
    testing::Values(
        TimerCase{"oneShot", 1000, 1, 0, false, {999, 1000, 5000}, {1000}, false},
        TimerCase{"repeatCount", 100, 3, 0, false, {1000}, {100, 200, 300}, false},
        TimerCase{"noLimit", 100, 0, 0, false, {450}, {100, 200, 300, 400}, true},
        TimerCase{"smallSteps", 100, 0, 0, false, {50, 99, 100, 150, 250}, {100, 200}, true},
        TimerCase{"stoppedByItsHandler", 100, 0, 2, false, {1000}, {100, 200}, false},
        TimerCase{"destroyedByItsHandler", 100, 0, 0, true, {1000}, {100}, false},
        TimerCase{"clockNeverGoesBack", 100, 0, 0, false, {250, 100, 300}, {100, 200, 300}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A banner's refresh counts 46 firings from a start at a tick's fractional time; summing
// the interval would drift below the exact due time of the 46th.
TEST(Timers, ALongRunDoesNotDriftFromItsStart) {
    World w;
    w.add(def("Root", 1));
    w.start("Root");
    const double start = 1000.0 / 60.0 * 7;  // the clock at tick 7
    w.scene->advanceClockTo(start);
    Timer timer(*w.scene, 1000, 0);
    int fired = 0;
    auto sub = timer.onTimer([&] { ++fired; });
    timer.start();
    w.scene->advanceClockTo(start + 46000);
    EXPECT_EQ(fired, 46);
}

TEST(Timers, SeveralDueInOneAdvanceFireByDueTimeThenStartOrder) {
    World w;
    w.add(def("Root", 1));
    w.start("Root");
    std::vector<Fired> fired;
    std::vector<std::unique_ptr<Timer>> timers;
    std::vector<clip::Subscription> subs;
    auto make = [&](std::string who, double interval, int repeat) {
        auto t = std::make_unique<Timer>(*w.scene, interval, repeat);
        subs.push_back(t->onTimer([&, who] { fired.push_back({who, w.scene->now()}); }));
        t->start();
        timers.push_back(std::move(t));
    };
    make("a", 300, 0);
    make("b", 100, 0);
    make("c", 300, 1);
    w.scene->advanceClockTo(600);
    EXPECT_EQ(fired, (std::vector<Fired>{{"b", 100},
                                         {"b", 200},
                                         {"a", 300},
                                         {"b", 300},
                                         {"c", 300},
                                         {"b", 400},
                                         {"b", 500},
                                         {"a", 600},
                                         {"b", 600}}));
    EXPECT_EQ(w.scene->now(), 600);
}

TEST(Timers, StartedDuringAFiringFiresInTheSameAdvanceWhenDue) {
    World w;
    w.add(def("Root", 1));
    w.start("Root");
    std::vector<Fired> fired;
    Timer first(*w.scene, 100, 1);
    Timer second(*w.scene, 50, 1);
    auto s2 = second.onTimer([&] { fired.push_back({"second", w.scene->now()}); });
    auto s1 = first.onTimer([&] {
        fired.push_back({"first", w.scene->now()});
        second.start();  // due at 150
    });
    first.start();
    w.scene->advanceClockTo(200);
    EXPECT_EQ(fired, (std::vector<Fired>{{"first", 100}, {"second", 150}}));
    // A finished timer can run again.
    first.start();
    w.scene->advanceClockTo(300);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_EQ(first.currentCount(), 1);
}

// Each firing is an event of its own: clips removed by one firing are freed before the next.
TEST(Timers, ClipsRemovedByAFiringAreFreedBeforeTheNext) {
    World w;
    w.add(def("Kid", 1));
    w.add(def("Root", 2, {instance("kid", "Kid", 1, 1)}));
    w.on("Root", [](Clip& c, TestController&) { c.setFrameAction(1, [&c] { c.stop(); }); });
    w.on("Kid",
         [&w](Clip&, TestController& ctl) { ctl.onDestroy = [&w] { w.note("kid freed"); }; });
    Clip& root = w.start("Root");
    Timer leave(*w.scene, 100, 1), after(*w.scene, 100, 1);
    auto s1 = leave.onTimer([&] {
        root.gotoAndStop(2);
        w.note("left");
    });
    auto s2 = after.onTimer([&] { w.note("after"); });
    leave.start();
    after.start();
    w.scene->advanceClockTo(100);
    EXPECT_EQ(w.log, (std::vector<std::string>{"left", "kid freed", "after"}));
}

TEST(Timers, ATimerMayOutliveItsScene) {
    auto w = std::make_unique<World>();
    w->add(def("Root", 1));
    w->start("Root");
    Timer t(*w->scene, 10, 0);
    t.start();
    w.reset();
    EXPECT_FALSE(t.running());
    t.start();  // a scene that is gone runs nothing
    EXPECT_FALSE(t.running());
}

}  // namespace
}  // namespace cliptest
