// SPDX-License-Identifier: MIT
// Playheads, frame actions, children on frame changes and the order within a tick.
#include <gtest/gtest.h>

#include <cmath>

#include "scene_fixture.hpp"

namespace cliptest {
namespace {

using Log = std::vector<std::string>;

// Root: 3 frames, "end" on 3. Child "a" (2 frames) lives on root frames 1-2, "b" (2 frames)
// on 1-3, "still" (stops itself) and "single" (1 frame) on 1-3. Every frame action and every
// tick handler writes to the log; each controller registers its tick handler at creation.
struct TickOrderCase {
    const char* name;
    std::function<void(Clip& root)> rootFrame2;  // what root's frame-2 action does
    Log expected;                                // after start and two ticks
};

class TickOrder : public testing::TestWithParam<TickOrderCase> {};

TEST_P(TickOrder, PlayheadsThenFrameActionsThenTickHandlers) {
    const auto& tc = GetParam();
    World w;
    w.add(def("A", 2));
    w.add(def("B", 2));
    w.add(def("Still", 3));
    w.add(def("Single", 1));
    w.add(def("Root", 3,
              {instance("a", "A", 1, 2), instance("b", "B", 1, 3), instance("still", "Still", 1, 3),
               instance("single", "Single", 1, 3)},
              {{"end", 3}}));
    auto logging = [&w](Clip& c, TestController& ctl) {
        for (int f = 1; f <= c.totalFrames(); ++f) {
            c.setFrameAction(f, [&w, &c, f] { w.note(World::name(c) + ":" + std::to_string(f)); });
        }
        ctl.subs.push_back(c.onTick([&w, &c] { w.note("tick " + World::name(c)); }));
    };
    for (const char* id : {"A", "B", "Single"}) w.on(id, logging);
    w.on("Still", [&](Clip& c, TestController& ctl) {
        logging(c, ctl);
        c.setFrameAction(1, [&w, &c] {
            w.note("still:1");
            c.stop();
        });
    });
    w.on("Root", [&](Clip& c, TestController& ctl) {
        logging(c, ctl);
        c.setFrameAction(2, [&w, &c, &tc] {
            w.note("root:2");
            if (tc.rootFrame2) tc.rootFrame2(c);
        });
    });
    w.start("Root");
    w.scene->tick();
    w.scene->tick();
    EXPECT_EQ(w.log, tc.expected);
}

// Start: children first (bottom layer first), then the root's own frame 1.
const Log kStart = {"a:1", "b:1", "still:1", "single:1", "root:1"};

Log concat(std::initializer_list<Log> parts) {
    Log out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TickOrder,
    testing::Values(
        TickOrderCase{
            "plain", nullptr,
            concat({kStart,
                    {"root:2", "a:2", "b:2", "tick root", "tick a", "tick b", "tick still",
                     "tick single"},
                    // "a" has left with root frame 3: its queued frame 1 never runs.
                    {"root:3", "b:1", "tick root", "tick b", "tick still", "tick single"}})},
        TickOrderCase{
            "jumpRemovesAChild", [](Clip& root) { root.gotoAndStop("end"); },
            concat({kStart,
                    {"root:2", "root:3", "b:2", "tick root", "tick b", "tick still", "tick single"},
                    {"b:1", "tick root", "tick b", "tick still", "tick single"}})},
        TickOrderCase{"sendsAQueuedChildElsewhere",
                      [](Clip& root) { root.child("b")->gotoAndStop(1); },
                      concat({kStart,
                              // "b" was queued for frame 2 but is on 1 when its turn comes.
                              {"root:2", "b:1", "a:2", "tick root", "tick a", "tick b",
                               "tick still", "tick single"},
                              {"root:3", "tick root", "tick b", "tick still", "tick single"}})},
        TickOrderCase{"jumpBackKeepsChildren", [](Clip& root) { root.gotoAndPlay(1); },
                      concat({kStart,
                              // "a" is kept (same layer on frame 1), so its frame 2 still runs.
                              {"root:2", "root:1", "a:2", "b:2", "tick root", "tick a", "tick b",
                               "tick still", "tick single"},
                              {"root:2", "root:1", "a:1", "b:1", "tick root", "tick a", "tick b",
                               "tick still", "tick single"}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Timeline, TickHandlersAddedOrRemovedDuringThePass) {
    World w;
    w.add(def("Root", 1));
    Clip& root = w.start("Root");
    clip::Subscription a, b, c;
    a = root.onTick([&] {
        w.note("a");
        if (!c) c = root.onTick([&] { w.note("c"); });  // first runs next tick
        b.reset();                                      // due later in this pass: skipped
    });
    b = root.onTick([&] { w.note("b"); });
    w.scene->tick();
    w.scene->tick();
    EXPECT_EQ(w.log, (Log{"a", "a", "c"}));
}

TEST(Timeline, NewChildrenRunControllerAndFrameOneBeforeTheParentsFrameAction) {
    World w;
    w.add(def("Leaf", 2));
    w.add(def("Mid", 2, {instance("leaf", "Leaf", 1, 2)}));
    w.add(def("Root", 3, {instance("mid", "Mid", 2, 3)}));
    for (const char* id : {"Leaf", "Mid", "Root"}) {
        w.on(id, [&w](Clip& c, TestController& ctl) {
            w.note("bind " + World::name(c) + " frame " + std::to_string(c.currentFrame()));
            for (int f = 1; f <= c.totalFrames(); ++f) {
                c.setFrameAction(f, [&w, &c, f] {
                    w.note(World::name(c) + ":" + std::to_string(f));
                    c.stop();
                });
            }
            ctl.onDestroy = [&w, name = World::name(c)] { w.note("free " + name); };
        });
    }
    Clip& root = w.start("Root");
    EXPECT_EQ(w.log, (Log{"bind root frame 0", "root:1"}));
    w.log.clear();

    root.gotoAndStop(2);
    EXPECT_EQ(w.log,
              (Log{"bind mid frame 0", "bind mid/leaf frame 0", "mid/leaf:1", "mid:1", "root:2"}));
    Clip* mid = root.child("mid");
    ASSERT_NE(mid, nullptr);
    Clip* leaf = root.find("mid/leaf");
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(mid->child("leaf"), leaf);
    w.log.clear();

    root.gotoAndStop(3);  // same layer: the same clips, nothing created
    root.gotoAndStop(3);  // the frame already shown: nothing runs
    EXPECT_EQ(w.log, (Log{"root:3"}));
    EXPECT_EQ(root.child("mid"), mid);
    w.log.clear();

    root.gotoAndStop(1);  // removed at once, freed at the end of the event
    EXPECT_EQ(root.child("mid"), nullptr);
    EXPECT_FALSE(mid->alive());
    EXPECT_FALSE(leaf->alive());
    EXPECT_EQ(mid->child("leaf"), nullptr);  // a removed clip shows no children
    EXPECT_EQ(w.log, (Log{"root:1"}));
    w.scene->endOfEvent();
    EXPECT_EQ(w.log, (Log{"root:1", "free mid", "free mid/leaf"}));
}

TEST(Timeline, ALayerThatEndsAndAnotherThatBeginsMakeANewClip) {
    World w;
    w.add(def("Kid", 1));
    w.add(def("Root", 4, {instance("kid", "Kid", 1, 2), instance("kid", "Kid", 3, 4)}));
    int created = 0;
    w.on("Kid", [&](Clip&, TestController&) { ++created; });
    Clip& root = w.start("Root");
    Clip* first = root.child("kid");
    w.scene->tick();
    EXPECT_EQ(root.child("kid"), first);
    w.scene->tick();
    ASSERT_NE(root.child("kid"), nullptr);
    EXPECT_NE(root.child("kid"), first);
    EXPECT_EQ(created, 2);
}

TEST(Timeline, GotoFromAControllerBeforeFrameOneSkipsFrameOne) {
    World w;
    w.add(def("Root", 3));
    w.logFrames("Root", 3);
    auto logFrames = w.setups["Root"];
    w.on("Root", [&](Clip& c, TestController& ctl) {
        logFrames(c, ctl);
        c.gotoAndStop(3);
    });
    Clip& root = w.start("Root");
    EXPECT_EQ(w.log, (Log{"root:3"}));
    EXPECT_EQ(root.currentFrame(), 3);
}

// The boot clip's way: a child's frame-1 action sends its parent elsewhere while the
// parent is still creating the children of the frame it entered.
TEST(Timeline, AChildSendingItsParentOnEndsTheParentsEarlierEntry) {
    World w;
    w.add(def("Boot", 1));
    w.add(def("Late", 1));
    w.add(def("Title", 1));
    w.add(def("Root", 2,
              {instance("boot", "Boot", 1, 1), instance("late", "Late", 1, 1),
               instance("title", "Title", 2, 2)},
              {{"title", 2}}));
    w.logFrames("Root", 2);
    w.logFrames("Late", 1);
    w.logFrames("Title", 1);
    w.on("Boot", [&w](Clip& c, TestController&) {
        c.setFrameAction(1, [&w, &c] {
            w.note("boot:1");
            c.parent()->gotoAndStop("title");
            w.note(c.alive() ? "boot alive" : "boot gone");
        });
    });
    Clip& root = w.start("Root");
    // "late" and the root's frame 1 belong to the entry that the jump replaced.
    EXPECT_EQ(w.log, (Log{"boot:1", "title:1", "root:2", "boot gone"}));
    EXPECT_EQ(root.currentFrame(), 2);
    EXPECT_EQ(root.child("late"), nullptr);
    EXPECT_NE(root.child("title"), nullptr);
}

TEST(Timeline, AClipThatHoldsItselfIsLeftOut) {
    World w;
    w.add(def("Loop", 1, {instance("inner", "Middle", 1, 1)}));
    w.add(def("Middle", 1, {instance("again", "Loop", 1, 1)}));
    testing::internal::CaptureStderr();
    Clip& root = w.start("Loop");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(root.child("inner"), nullptr);
    EXPECT_EQ(root.find("inner/again"), nullptr);
    EXPECT_NE(err.find("inside itself"), std::string::npos) << err;
}

TEST(Timeline, NextFrameStopsAndStaysOnTheLast) {
    World w;
    w.add(def("Root", 2));
    Clip& root = w.start("Root");
    EXPECT_TRUE(root.isPlaying());
    root.nextFrame();
    EXPECT_EQ(root.currentFrame(), 2);
    EXPECT_FALSE(root.isPlaying());
    root.nextFrame();
    EXPECT_EQ(root.currentFrame(), 2);
    root.gotoAndPlay(99);  // clamped
    EXPECT_EQ(root.currentFrame(), 2);
    EXPECT_TRUE(root.isPlaying());
    w.scene->tick();
    EXPECT_EQ(root.currentFrame(), 1);  // the last frame wraps
}

TEST(Timeline, UnknownLabelWarnsOnceAndLeavesThePlayhead) {
    World w;
    w.add(def("Root", 3, {}, {{"title", 2}}));
    Clip& root = w.start("Root");
    root.gotoAndPlay("title");
    root.stop();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(root.gotoAndStop("titel"));
    EXPECT_FALSE(root.gotoAndPlay("titel"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(root.currentFrame(), 2);
    EXPECT_FALSE(root.isPlaying());
    EXPECT_EQ(root.currentLabel(), "title");
    EXPECT_NE(err.find("'Root'"), std::string::npos) << err;
    EXPECT_NE(err.find("'titel'"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;  // one line per call
}

TEST(Timeline, ChildIdsTakeThePropsOfTheirParent) {
    World w;
    w.add(def("Course7", 1));
    auto screen =
        def("Screen", 1,
            {instance("lineMC", "Course{stage}", 1, 1, {}, {{"speed", "3"}}),
             instance("ghost", "Course{missing}", 1, 1), instance("nothing", "NoSuchClip", 1, 1)});
    screen.props = {{"stage", "5"}, {"speed", "1"}};
    w.add(screen);
    auto root = def("Root", 1, {instance("game7", "Screen", 1, 1, {}, {{"stage", "7"}})});
    w.add(root);
    testing::internal::CaptureStderr();
    Clip& r = w.start("Root");
    std::string err = testing::internal::GetCapturedStderr();
    Clip* game = r.child("game7");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->prop("stage"), "7");  // the instance's prop wins over the definition's
    EXPECT_EQ(game->prop("speed"), "1");
    EXPECT_EQ(game->prop("nope"), std::nullopt);
    Clip* line = game->child("lineMC");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->def().id, "Course7");
    EXPECT_EQ(line->prop("speed"), "3");
    EXPECT_EQ(line->path(), "game7/lineMC");
    EXPECT_EQ(game->child("ghost"), nullptr);
    EXPECT_EQ(game->child("nothing"), nullptr);
    EXPECT_NE(err.find("'missing'"), std::string::npos) << err;
    EXPECT_NE(err.find("'NoSuchClip'"), std::string::npos) << err;
}

// ---- keyframes

struct PlacementCase {
    const char* name;
    std::vector<clip::Keyframe> keys;
    int frame;
    double x;
    double alpha;
};

clip::Keyframe key(int frame, double x, clip::Ease ease = clip::Ease::Linear, double alpha = 1) {
    clip::Keyframe k;
    k.frame = frame;
    k.transform.x = x;
    k.alpha = alpha;
    k.ease = ease;
    return k;
}

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, InterpolatesByTheEarlierKeysEase) {
    const auto& tc = GetParam();
    Layer layer = instance("x", "X", 1, 20, tc.keys);
    auto [t, alpha] = clip::placementAt(layer, tc.frame);
    EXPECT_NEAR(t.x, tc.x, 1e-9);
    EXPECT_NEAR(alpha, tc.alpha, 1e-9);
    // Keys in frame order are found by halving: the very same keys, the very same placement.
    if (clip::keysInFrameOrder(layer)) {
        EXPECT_EQ(clip::placementAt(layer, tc.frame, true), clip::placementAt(layer, tc.frame));
    }
}

using clip::Ease;
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    testing::Values(
        PlacementCase{"noKeys", {}, 5, 0, 1},
        PlacementCase{"beforeFirst", {key(5, 10), key(9, 50)}, 2, 10, 1},
        PlacementCase{"onKey", {key(1, 0), key(5, 40), key(9, 0)}, 5, 40, 1},
        PlacementCase{"afterLast", {key(1, 0), key(5, 40)}, 12, 40, 1},
        PlacementCase{
            "linear", {key(1, 0, Ease::Linear, 0), key(5, 100, Ease::Linear, 1)}, 2, 25, 0.25},
        PlacementCase{"easeIn", {key(1, 0, Ease::In), key(5, 100)}, 3, 25, 1},
        PlacementCase{"easeOut", {key(1, 0, Ease::Out), key(5, 100)}, 3, 75, 1},
        PlacementCase{"easeInOutFirstHalf", {key(1, 0, Ease::InOut), key(5, 100)}, 2, 12.5, 1},
        PlacementCase{"easeInOutSecondHalf", {key(1, 0, Ease::InOut), key(5, 100)}, 4, 87.5, 1},
        PlacementCase{"hold", {key(1, 0, Ease::Hold, 0.5), key(5, 100)}, 4, 0, 0.5},
        PlacementCase{"unsortedKeys", {key(9, 0), key(1, 0), key(5, 80)}, 7, 40, 1},
        // Two keys on one frame: the later one holds from there, the earlier one is reached.
        PlacementCase{"sameFrameOn", {key(1, 0), key(5, 40), key(5, 60), key(9, 0)}, 5, 60, 1},
        PlacementCase{"sameFrameUpTo", {key(1, 0), key(5, 40), key(5, 60), key(9, 0)}, 3, 20, 1},
        PlacementCase{"sameFrameFrom", {key(1, 0), key(5, 40), key(5, 60), key(9, 0)}, 7, 30, 1},
        PlacementCase{"sameFirstFrame", {key(5, 10), key(5, 20), key(9, 50)}, 2, 10, 1},
        PlacementCase{"lastKey", {key(1, 0), key(5, 40), key(9, 70)}, 9, 70, 1},
        PlacementCase{"pastLastKey", {key(1, 0), key(5, 40), key(9, 70)}, 30, 70, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Timeline, ScriptedPropertiesLeaveTheTimelinesHands) {
    World w;
    w.add(def("Kid", 1));
    clip::Keyframe k1, k2;
    k1.frame = 1;
    k2.frame = 5;
    k2.transform = {100, 200, 90, 2, 3};
    k2.alpha = 0;
    w.add(def("Root", 5, {instance("kid", "Kid", 1, 5, {k1, k2})}));
    Clip& root = w.start("Root");
    Clip& kid = *root.child("kid");
    w.scene->tick();  // frame 2: a quarter of the way
    EXPECT_DOUBLE_EQ(kid.x(), 25);
    EXPECT_DOUBLE_EQ(kid.rotation(), 22.5);
    EXPECT_DOUBLE_EQ(kid.alpha(), 0.75);
    kid.setPosition(-1, -2);
    w.scene->tick();  // frame 3: position stays, rotation, scale and alpha go on
    EXPECT_DOUBLE_EQ(kid.x(), -1);
    EXPECT_DOUBLE_EQ(kid.y(), -2);
    EXPECT_DOUBLE_EQ(kid.rotation(), 45);
    EXPECT_DOUBLE_EQ(kid.transform().scaleX, 1.5);
    kid.setRotation(7);
    kid.setScale(1, 1);
    w.scene->tick();
    EXPECT_DOUBLE_EQ(kid.rotation(), 7);
    EXPECT_DOUBLE_EQ(kid.transform().scaleY, 1);
    EXPECT_DOUBLE_EQ(kid.alpha(), 0.25);
    root.gotoAndStop(1);  // a jump does not hand them back either
    EXPECT_DOUBLE_EQ(kid.x(), -1);
    EXPECT_DOUBLE_EQ(kid.rotation(), 7);
    EXPECT_DOUBLE_EQ(kid.alpha(), 1);
}

TEST(Timeline, ForEachLayerWalksTheCurrentFrameBottomToTop) {
    World w;
    w.add(def("Kid", 1));
    w.add(def("Root", 2,
              {art(1, 2, {box(0, 0, 1, 1)}, "bg"), instance("kid", "Kid", 1, 1),
               instance("lost", "Missing", 1, 2), art(2, 2, {}, "top")}));
    testing::internal::CaptureStderr();
    Clip& root = w.start("Root");
    testing::internal::GetCapturedStderr();
    auto walk = [&] {
        std::string seen;
        root.forEachLayer(
            [&](const Layer& l, Clip* c) { seen += l.name + (c ? "=" + c->name() : "") + " "; });
        return seen;
    };
    EXPECT_EQ(walk(), "bg kid=kid ");
    root.gotoAndStop(2);
    EXPECT_EQ(walk(), "bg top ");
}

}  // namespace
}  // namespace cliptest
