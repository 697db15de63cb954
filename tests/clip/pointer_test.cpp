// SPDX-License-Identifier: MIT
// Pointer routing: the topmost clip under the pointer, bubbling to the root, clicks,
// roll-outs, the enabled flag, and clips removed from inside their own handlers.
#include <gtest/gtest.h>

#include "scene_fixture.hpp"

namespace cliptest {
namespace {

using clip::Vec2;

// Stage layout (all boxes filled):
//   panel at (0,0) 200x200, with btn at (10,10) 50x50 inside it;
//   cover at (100,100) 50x50, a sibling of panel drawn above it;
//   the root draws nothing of its own.
struct PointerWorld : World {
    PointerWorld() {
        add(def("Btn", 1, {art(1, 1, {box(0, 0, 50, 50)})}));
        add(def("Panel", 1,
                {art(1, 1, {box(0, 0, 200, 200)}), instance("btn", "Btn", 1, 1, {at(10, 10)})}));
        add(def("Cover", 1, {art(1, 1, {box(0, 0, 50, 50)})}));
        add(def(
            "Root", 1,
            {instance("panel", "Panel", 1, 1), instance("cover", "Cover", 1, 1, {at(100, 100)})}));
        for (const char* id : {"Btn", "Panel", "Cover", "Root"}) {
            on(id, [this](Clip& c, TestController& ctl) {
                std::string n = c.parent() ? c.name() : "root";
                auto logAs = [this, n, &c](const char* what) {
                    return [this, n, what, &c](const clip::PointerEvent& e) {
                        EXPECT_EQ(e.target, &c);
                        note(n + "." + what);
                    };
                };
                ctl.subs.push_back(c.onPress(logAs("press")));
                ctl.subs.push_back(c.onRelease(logAs("release")));
                ctl.subs.push_back(c.onClick(logAs("click")));
                ctl.subs.push_back(c.onRollOut(logAs("out")));
            });
        }
        start("Root");
        stageSubs.push_back(scene->onStagePress([this](const clip::PointerEvent& e) {
            EXPECT_EQ(e.target, nullptr);
            note("stage.press");
        }));
        stageSubs.push_back(
            scene->onStageRelease([this](const clip::PointerEvent&) { note("stage.release"); }));
    }
    Clip& get(const std::string& path) { return *scene->root()->find(path); }
    std::vector<clip::Subscription> stageSubs;
};

struct Step {
    char kind;  // 'd'own, 'm'ove, 'u'p
    Vec2 at;
};

struct RouteCase {
    const char* name;
    std::function<void(PointerWorld&)> arrange;
    std::vector<Step> steps;
    std::string expected;  // the log joined by spaces
};

class Routing : public testing::TestWithParam<RouteCase> {};

TEST_P(Routing, DeliversToTheChainUnderThePointer) {
    const auto& tc = GetParam();
    PointerWorld w;
    if (tc.arrange) tc.arrange(w);
    for (const auto& s : tc.steps) {
        if (s.kind == 'd') w.scene->pointerDown(s.at);
        if (s.kind == 'm') w.scene->pointerMove(s.at);
        if (s.kind == 'u') w.scene->pointerUp(s.at);
    }
    std::string got;
    for (const auto& l : w.log) got += (got.empty() ? "" : " ") + l;
    EXPECT_EQ(got, tc.expected);
}

const Vec2 kOnBtn{20, 20}, kOnPanel{150, 30}, kOnCover{120, 120}, kNowhere{500, 500};

INSTANTIATE_TEST_SUITE_P(
    Cases, Routing,
    testing::Values(
        RouteCase{"clickBubbles",
                  nullptr,
                  {{'d', kOnBtn}, {'u', kOnBtn}},
                  "btn.press panel.press root.press stage.press "
                  "btn.release panel.release root.release btn.click panel.click root.click "
                  "stage.release"},
        RouteCase{"dragOffTheButton",
                  nullptr,
                  {{'d', kOnBtn}, {'m', kOnPanel}, {'u', kOnPanel}},
                  "btn.press panel.press root.press stage.press btn.out "
                  "panel.release root.release panel.click root.click stage.release"},
        RouteCase{"pressElsewhereReleaseOnButton",
                  nullptr,
                  {{'d', kOnPanel}, {'u', kOnBtn}},
                  "panel.press root.press stage.press "
                  "btn.release panel.release root.release panel.click root.click stage.release"},
        RouteCase{"nothingUnderThePointer",
                  nullptr,
                  {{'d', kNowhere}, {'u', kNowhere}},
                  "stage.press stage.release"},
        RouteCase{"leavingTheStageRollsOutEveryone",
                  nullptr,
                  {{'m', kOnBtn}, {'m', kOnBtn}, {'m', kNowhere}},
                  "btn.out panel.out root.out"},
        RouteCase{"coverBlocksThePanelBeneath",
                  nullptr,
                  {{'d', kOnCover}, {'u', kOnCover}},
                  "cover.press root.press stage.press cover.release root.release "
                  "cover.click root.click stage.release"},
        RouteCase{"disabledButtonIsSkipped",
                  [](PointerWorld& w) { w.get("panel/btn").setEnabled(false); },
                  {{'d', kOnBtn}, {'u', kOnBtn}},
                  "panel.press root.press stage.press panel.release root.release panel.click "
                  "root.click stage.release"},
        RouteCase{"disabledPanelSilencesItsButton",
                  [](PointerWorld& w) { w.get("panel").setEnabled(false); },
                  {{'d', kOnBtn}, {'m', kNowhere}},
                  "root.press stage.press root.out"},
        RouteCase{"disabledCoverStillBlocks",
                  [](PointerWorld& w) { w.get("cover").setEnabled(false); },
                  {{'d', kOnCover}, {'u', kOnCover}},
                  "root.press stage.press root.release root.click stage.release"},
        RouteCase{"invisibleCoverLetsThrough",
                  [](PointerWorld& w) { w.get("cover").setVisible(false); },
                  {{'d', kOnCover}, {'u', kOnCover}},
                  "panel.press root.press stage.press panel.release root.release panel.click "
                  "root.click stage.release"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pointer, TargetAndPositionInAClipsSpace) {
    PointerWorld w;
    EXPECT_EQ(w.scene->pointerTargetAt(kOnBtn), &w.get("panel/btn"));
    EXPECT_EQ(w.scene->pointerTargetAt(kOnCover), &w.get("cover"));
    EXPECT_EQ(w.scene->pointerTargetAt(kNowhere), nullptr);
    w.scene->pointerDown({25, 30});
    EXPECT_TRUE(w.scene->pointerIsDown());
    EXPECT_EQ(w.scene->pointer(), (Vec2{25, 30}));
    EXPECT_EQ(w.get("panel/btn").globalToLocal(w.scene->pointer()), (Vec2{15, 20}));
    w.scene->pointerUp({25, 30});
    EXPECT_FALSE(w.scene->pointerIsDown());
}

// A button whose click leaves the screen it sits on: the screen and the button are gone
// at once, their other handlers do not run, and they are freed when the event is over.
TEST(Pointer, HandlerThatRemovesItsOwnClipsParentIsSafe) {
    World w;
    w.add(def("Btn", 1, {art(1, 1, {box(0, 0, 50, 50)})}));
    w.add(def("Screen", 1, {instance("btn", "Btn", 1, 1)}));
    w.add(def("Root", 2, {instance("screen", "Screen", 1, 1)}));
    w.on("Root", [](Clip& c, TestController&) { c.setFrameAction(1, [&c] { c.stop(); }); });
    w.on("Screen", [&w](Clip& c, TestController& ctl) {
        ctl.subs.push_back(c.onClick([&w](const clip::PointerEvent&) { w.note("screen.click"); }));
        ctl.subs.push_back(c.onTick([&w] { w.note("screen.tick"); }));
        ctl.onDestroy = [&w] { w.note("screen freed"); };
    });
    w.on("Btn", [&w](Clip& c, TestController& ctl) {
        ctl.subs.push_back(c.onClick([&w, &c](const clip::PointerEvent&) {
            w.note("btn.click");
            c.parent()->parent()->gotoAndStop(2);
            w.note(c.alive() ? "btn alive" : "btn removed");
        }));
        ctl.subs.push_back(c.onClick([&w](const clip::PointerEvent&) { w.note("btn.click2"); }));
        ctl.onDestroy = [&w] { w.note("btn freed"); };
    });
    auto stage =
        w.scene->onStageRelease([&w](const clip::PointerEvent&) { w.note("stage.release"); });
    w.start("Root");
    w.scene->pointerDown({5, 5});
    w.scene->pointerUp({5, 5});
    EXPECT_EQ(w.log, (std::vector<std::string>{"btn.click", "btn removed", "stage.release",
                                               "screen freed", "btn freed"}));
    w.scene->tick();
    w.scene->pointerDown({5, 5});
    w.scene->pointerUp({5, 5});
    EXPECT_EQ(w.log.size(), 6u);  // only the stage handler again
}

TEST(Pointer, HandlersOfARemovedClipAreInertBeforeTheirSubscriptionsGo) {
    World w;
    w.add(def("Btn", 1, {art(1, 1, {box(0, 0, 50, 50)})}));
    w.add(def("Root", 2, {instance("btn", "Btn", 1, 1)}));
    w.on("Root", [](Clip& c, TestController&) { c.setFrameAction(1, [&c] { c.stop(); }); });
    Clip& root = w.start("Root");
    Clip* btn = root.child("btn");
    // Held outside the clip's controller: they outlive the clip.
    clip::Subscription press = btn->onPress([&w](const clip::PointerEvent&) { w.note("press"); });
    clip::Subscription tick = btn->onTick([&w] { w.note("tick"); });
    w.scene->tick();
    EXPECT_EQ(w.log, std::vector<std::string>{"tick"});
    // Removed during a press: the press chain holds it, the release must not reach it.
    w.scene->pointerDown({5, 5});
    root.gotoAndStop(2);
    w.scene->endOfEvent();
    w.scene->pointerUp({5, 5});
    w.scene->tick();
    EXPECT_EQ(w.log, (std::vector<std::string>{"tick", "press"}));
    press.reset();
    tick.reset();
}

}  // namespace
}  // namespace cliptest
