// SPDX-License-Identifier: MIT
// The game's own layout: what a player must press stays clear of the ad views, windows
// veil what lies beneath them, the HUD keeps out of the course, and buttons come back
// to rest after their press animation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clip/scene.hpp"
#include "content/loader.hpp"

namespace {

using base::Rect;
using base::Vec2;

const Rect kBanner = Rect::fromXYWH(0, 860, 640, 100);
const Rect kPanelHigh = Rect::fromXYWH(20, 220, 600, 360);
const Rect kPanelResult = Rect::fromXYWH(20, 330, 600, 360);
const Rect kInterstitial = Rect::fromXYWH(52, 300, 540, 450);
const Rect kStage = Rect::fromXYWH(0, 0, 640, 960);

const clip::Library& gameLibrary() {
    static const clip::Library library = [] {
        auto loaded = content::loadDirectories({MIRUDAN_CONTENT_DIR});
        for (const auto& e : loaded.errors) ADD_FAILURE() << e.format();
        return loaded.content ? loaded.content->library : clip::Library{};
    }();
    return library;
}

std::string describe(const Rect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") - (" +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// One clip of the game content shown on one frame, with no controllers, as its
// layout places it (a stage prop fills "{stage}" ids as the root gives it).
class Shown {
public:
    Shown(const std::string& id, int frame, const std::string& stage = "") {
        library_ = gameLibrary();
        clip::ClipDef holder;
        holder.id = "LayoutHolder";
        clip::Layer layer;
        layer.name = "shown";
        layer.clipDef = id;
        if (!stage.empty()) layer.props["stage"] = stage;
        holder.layers.push_back(layer);
        library_.add(holder);
        scene_ = std::make_unique<clip::Scene>(library_, [](clip::Clip&) { return nullptr; });
        shown_ = scene_->createRoot("LayoutHolder").child("shown");
        if (shown_) shown_->gotoAndStop(frame);
    }
    [[nodiscard]] clip::Clip* clip() const { return shown_; }

private:
    clip::Library library_;
    std::unique_ptr<clip::Scene> scene_;
    clip::Clip* shown_ = nullptr;
};

struct KeepClear {
    std::string screen;
    int frame;
    std::vector<std::string> children;
    std::vector<Rect> adViews;
};

std::vector<std::string> stageButtons(int first) {
    std::vector<std::string> names;
    for (int n = first; n < first + 20; ++n) names.push_back("stage" + std::to_string(n));
    return names;
}

std::vector<KeepClear> keepClearCases() {
    auto page1 = stageButtons(1);
    page1.insert(page1.end(), {"titleBtn", "rightBtn"});
    auto page2 = stageButtons(21);
    page2.insert(page2.end(), {"titleBtn", "leftBtn"});
    return {
        {"TitleScreen",
         1,
         {"startBtn", "twittBtn", "lineBtn", "web_btn1", "myuBtn", "pBtn"},
         {kBanner}},
        {"StageSelect1", 1, page1, {kBanner}},
        {"StageSelect2", 1, page2, {kBanner}},
        {"ResultScreen",
         1,
         {"star", "nextBtn", "retryBtn", "menuBtn", "twittBtn", "lineBtn"},
         {kBanner, kPanelResult}},
        {"FailedScreen", 2, {"menuBtn", "retryBtn"}, {kBanner, kPanelHigh}},
        {"FailedScreen", 3, {"cmwind2_btn"}, {kInterstitial}},
        {"PauseWindow", 2, {"can_btn1"}, {kBanner, kPanelHigh}},
        {"ExitDialog", 2, {"end_btn1", "can_btn1"}, {kPanelHigh}},
        {"LaunchAdWindow", 1, {"cmwind_btn"}, {kInterstitial}},
    };
}

TEST(Layout, ButtonsLieOnTheStageAndClearOfEveryAdView) {
    for (const auto& c : keepClearCases()) {
        Shown shown(c.screen, c.frame);
        ASSERT_NE(shown.clip(), nullptr) << c.screen;
        for (const auto& name : c.children) {
            auto* child = shown.clip()->child(name);
            ASSERT_NE(child, nullptr) << c.screen << " frame " << c.frame << ": no " << name;
            Rect r = child->worldBounds();
            std::string where =
                c.screen + " frame " + std::to_string(c.frame) + " " + name + " " + describe(r);
            EXPECT_FALSE(r.empty()) << where;
            EXPECT_TRUE(kStage.contains({r.left, r.top}) && kStage.contains({r.right, r.bottom}))
                << where << " leaves the stage";
            for (const auto& ad : c.adViews) {
                EXPECT_FALSE(r.intersects(ad))
                    << where << " lies under the ad view " << describe(ad);
            }
        }
    }
}

// A window's art must take every press that is not on its own buttons, or the buttons
// of the screen beneath would still work while it is open.
TEST(Layout, OpenWindowsVeilTheWholeStage) {
    struct Case {
        std::string id;
        int open;
    };
    for (const auto& c : std::vector<Case>{
             {"LaunchAdWindow", 1}, {"PauseWindow", 2}, {"ExitDialog", 2}, {"FailedScreen", 3}}) {
        Shown shown(c.id, c.open);
        ASSERT_NE(shown.clip(), nullptr) << c.id;
        for (Vec2 p : {Vec2{1, 1}, Vec2{639, 1}, Vec2{320, 480}, Vec2{1, 959}, Vec2{639, 959},
                       Vec2{584, 60}}) {
            EXPECT_TRUE(shown.clip()->hitTestPoint(p))
                << c.id << " lets a press through at (" << p.x << ", " << p.y << ")";
        }
    }
}

// At rest the pause window and the exit dialog draw nothing, so the screen stays usable.
TEST(Layout, ClosedWindowsDrawNothing) {
    for (const auto& [id, rest] : std::vector<std::pair<std::string, int>>{
             {"PauseWindow", 1}, {"ExitDialog", 1}, {"LaunchAdWindow", 2}}) {
        Shown shown(id, rest);
        ASSERT_NE(shown.clip(), nullptr) << id;
        EXPECT_TRUE(shown.clip()->worldBounds().empty())
            << id << " draws " << describe(shown.clip()->worldBounds());
    }
}

TEST(Layout, GameScreenKeepsTheHudAboveTheCourseAndTheBoxAtItsStart) {
    Shown run("GameScreen", 2, "1");
    ASSERT_NE(run.clip(), nullptr);
    const Rect hud = Rect::fromXYWH(0, 0, 640, 120);
    for (const char* name : {"star", "pauseBtn", "level"}) {
        auto* child = run.clip()->child(name);
        ASSERT_NE(child, nullptr) << name;
        Rect r = child->worldBounds();
        EXPECT_TRUE(hud.contains({r.left, r.top}) && hud.contains({r.right, r.bottom}))
            << name << " " << describe(r) << " leaves the HUD";
    }
    auto* box = run.clip()->child("dBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->transform(), (base::Transform{.x = 320, .y = 700}));
    // The contact area is drawn (a clear fill), so it has bounds around the reference point.
    auto* hit = box->child("hitMc");
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->worldBounds().contains({320, 700})) << describe(hit->worldBounds());
    EXPECT_TRUE(run.clip()->child("lineMC")->hitTestPoint({320, 700}))
        << "the course misses the start point";
}

// Every press button squashes and comes back: frame 1 and its last frame place every
// child exactly as at rest, and some frame between them does not.
TEST(Layout, PressButtonsReturnToTheirRestingLook) {
    int buttons = 0;
    for (const auto& [id, def] : gameLibrary().all()) {
        if (def.controller != "PressButton") continue;
        ++buttons;
        ASSERT_EQ(def.frameOf("off"), 1) << id;
        bool moves = false;
        for (const auto& layer : def.layers) {
            if (!layer.isInstance()) continue;
            auto rest = clip::placementAt(layer, 1);
            EXPECT_EQ(clip::placementAt(layer, def.frameCount), rest) << id << "/" << layer.name;
            for (int f = 2; f < def.frameCount; ++f)
                moves = moves || clip::placementAt(layer, f) != rest;
        }
        EXPECT_TRUE(moves) << id << " has no press animation";
    }
    EXPECT_GE(buttons, 10);
}

}  // namespace
