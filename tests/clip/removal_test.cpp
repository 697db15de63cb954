// SPDX-License-Identifier: MIT
// Clips removed while the scene is walking them: detached at once, freed after the event.
#include <gtest/gtest.h>

#include "scene_fixture.hpp"

namespace cliptest {
namespace {

using Log = std::vector<std::string>;

// Root (2 frames, stopped) holds "screen" on frame 1 only; the screen holds "box" and
// "star", both playing 2-frame clips. Everyone logs its ticks, frame actions and freeing.
struct ScreenWorld : World {
    ScreenWorld() {
        add(def("Box", 2));
        add(def("Star", 2));
        add(def("Screen", 2, {instance("box", "Box", 1, 2), instance("star", "Star", 1, 2)}));
        add(def("Root", 2, {instance("screen", "Screen", 1, 1)}));
        for (const char* id : {"Box", "Star", "Screen", "Root"}) {
            on(id, [this](Clip& c, TestController& ctl) {
                std::string n = World::name(c);
                c.setFrameAction(2, [this, n] { note(n + ":2"); });
                ctl.subs.push_back(c.onTick([this, n, &c] {
                    note("tick " + n);
                    if (hook && n == hookOn) hook(c);
                }));
                ctl.onDestroy = [this, n] { note("free " + n); };
            });
        }
        on("Root", [this](Clip& c, TestController& ctl) {
            ctl.subs.push_back(c.onTick([this] { note("tick root"); }));
            c.setFrameAction(1, [&c] { c.stop(); });
        });
        start("Root");
    }
    std::string hookOn;
    std::function<void(Clip&)> hook;
};

TEST(Removal, TickHandlerThatRemovesItsOwnParent) {
    ScreenWorld w;
    w.hookOn = "screen/box";
    w.hook = [&w](Clip& box) {
        box.parent()->parent()->gotoAndStop(2);
        w.note(box.alive() ? "box alive" : "box gone");
    };
    w.scene->tick();
    // The star's tick never runs; everything is freed once the tick is over.
    EXPECT_EQ(w.log, (Log{"screen:2", "screen/box:2", "screen/star:2", "tick root", "tick screen",
                          "tick screen/box", "box gone", "free screen", "free screen/box",
                          "free screen/star"}));
    w.log.clear();
    w.scene->tick();
    EXPECT_EQ(w.log, (Log{"tick root"}));
}

TEST(Removal, FrameActionThatRemovesLaterQueuedClips) {
    ScreenWorld w;
    // The screen's own frame 2 leaves it: the box and star were queued after it.
    w.scene->root()->child("screen")->setFrameAction(2, [&w] {
        w.note("screen:2");
        w.scene->root()->gotoAndStop(2);
    });
    w.scene->tick();
    EXPECT_EQ(w.log,
              (Log{"screen:2", "tick root", "free screen", "free screen/box", "free screen/star"}));
}

TEST(Removal, ReplacingTheRootFromItsOwnHandler) {
    ScreenWorld w;
    w.hookOn = "screen";
    w.hook = [&w](Clip&) { w.scene->createRoot("Box"); };
    w.scene->tick();
    EXPECT_EQ(w.scene->root()->def().id, "Box");
    EXPECT_EQ(w.log.back(), "free screen/star");
    EXPECT_EQ(std::count(w.log.begin(), w.log.end(), "tick screen/box"), 0);
    w.log.clear();
    w.scene->tick();
    EXPECT_EQ(w.log, (Log{"root:2", "tick root"}));
}

TEST(Removal, EndOfEventInsideAHandlerWaitsForTheEvent) {
    ScreenWorld w;
    w.hookOn = "screen/box";
    w.hook = [&w](Clip& box) {
        box.parent()->parent()->gotoAndStop(2);
        w.scene->endOfEvent();  // still inside the tick: nothing may be freed yet
        w.note(box.parent()->name());
    };
    w.scene->tick();
    EXPECT_EQ(w.log[6], "screen");
    EXPECT_EQ(w.log.back(), "free screen/star");
}

TEST(Robustness, EmptyHandlersNeverThrowThroughAnEvent) {
    World w;
    w.add(def("Root", 2, {art(1, 2, {box(0, 0, 10, 10)})}));
    Clip& root = w.start("Root");
    root.setFrameAction(2, nullptr);
    auto tick = root.onTick(nullptr);
    auto press = root.onPress(nullptr);
    auto stage = w.scene->onStageRelease(nullptr);
    clip::Timer timer(*w.scene, 10, 1);
    auto fired = timer.onTimer(nullptr);
    timer.start();
    EXPECT_NO_THROW({
        w.scene->advanceClockTo(20);
        w.scene->tick();
        w.scene->pointerDown({5, 5});
        w.scene->pointerUp({5, 5});
    });
    EXPECT_EQ(root.currentFrame(), 2);
}

}  // namespace
}  // namespace cliptest
