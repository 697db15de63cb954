// SPDX-License-Identifier: MIT
#include "bench_mode.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "game/app/app_root.hpp"

namespace desktop {

namespace {

// Ticks a screen change is watched for: its first frame and what the new screen does
// right after (the title sets itself up on its second frame).
constexpr long long kChangeTicks = 6;
// Ticks the walk lets a screen settle before the next step.
constexpr long long kSettleTicks = 30;

const clip::Clip* findNamed(const clip::Clip& clip, std::string_view name) {
    if (clip.name() == name) return &clip;
    for (const auto& child : clip.children()) {
        if (const clip::Clip* found = findNamed(*child, name)) return found;
    }
    return nullptr;
}

bool inside(const clip::Clip* c, const clip::Clip* target) {
    for (; c; c = c->parent())
        if (c == target) return true;
    return false;
}

}  // namespace

double sinceSpawnMs() {
    // The bench passes the time it started us at, in ns since the epoch.
    const char* t0 = std::getenv("MIRUDAN_BENCH_T0");
    if (!t0) return -1;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    double nowNs = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
    return (nowNs - std::strtod(t0, nullptr)) / 1e6;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BenchDriver::report(const char* what, double value) {
    std::printf("%s %.1f\n", what, value);
    std::fflush(stdout);
}

std::string BenchDriver::label(const clip::Scene& scene) const {
    const clip::Clip* root = scene.root();
    if (!root) return {};
    return root->currentLabel().value_or("");
}

void BenchDriver::watch(const std::string& name, long long fromPass) {
    changes_.push_back({name, fromPass});
}

// A press and a release on a point of the clip that the pointer reaches.
void BenchDriver::clickOn(clip::Scene& scene, std::string_view path) {
    const clip::Clip* target = scene.root() ? scene.root()->find(path) : nullptr;
    if (!target) {
        std::fprintf(stderr, "mirudan: bench: no clip '%.*s' on '%s'\n",
                     static_cast<int>(path.size()), path.data(), label(scene).c_str());
        step_ = Step::Done;
        return;
    }
    base::Rect b = target->worldBounds();
    for (int cells : {1, 4, 16}) {
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                base::Vec2 p{b.left + b.width() * (i + 0.5) / cells,
                             b.top + b.height() * (j + 0.5) / cells};
                if (!inside(scene.pointerTargetAt(p), target)) continue;
                scene.pointerDown(p);
                scene.pointerUp(p);
                return;
            }
        }
    }
    std::fprintf(stderr, "mirudan: bench: cannot reach '%.*s'\n", static_cast<int>(path.size()),
                 path.data());
    step_ = Step::Done;
}

void BenchDriver::beforePass(clip::Scene& scene) {
    if (!active()) return;
    for (const std::string& path : pendingClicks_) clickOn(scene, path);
    pendingClicks_.clear();
    if (pendingTap_) {
        // The first release starts the run; then the finger goes down on the box.
        pendingTap_ = false;
        scene.pointerDown({100, 900});
        scene.pointerUp({100, 900});
        if (const clip::Clip* box = findNamed(*scene.root(), "dBox"))
            scene.pointerDown(box->worldMatrix().apply(base::Vec2{0, 0}));
        else
            scene.pointerDown({320, 700});
        dragTick_ = 0;
    }
}

bool BenchDriver::afterPass(clip::Scene& scene, bool drew, double workMs, long long ticks) {
    if (!active()) return true;
    ++pass_;
    if (drew) ++frames_;
    ticks_ += ticks;
    stepTicks_ += ticks;
    if (drew && !firstPresentTold_) {
        firstPresentTold_ = true;
        report("first-present-ms", sinceSpawnMs());
    }
    auto* root = scene.root() ? scene.root()->controllerAs<game::AppRoot>() : nullptr;
    const std::string now = label(scene);
    auto next = [&](Step s) {
        step_ = s;
        stepTicks_ = 0;
    };
    auto startCounting = [&] {
        next(Step::Counting);
        cpuFrom_ = cpuSeconds();
        wallFrom_ = wallSeconds();
        countFrom_ = def_.kind == BenchKind::Stage ? ticks_ : frames_;
    };
    if (now != lastLabel_) {
        // A new screen: its first frame is drawn in this pass.
        lastLabel_ = now;
        if (now == "colection")
            watch("select", pass_);
        else if (now.starts_with("game"))
            watch("stage", pass_);
        else if (!now.empty())
            watch(now, pass_);
    }
    for (Change& c : changes_) {
        if (!c.open || pass_ < c.firstPass) continue;
        if (drew) c.worstMs = std::max(c.worstMs, workMs);
        c.lateTicks = std::max(c.lateTicks, ticks - 1);
        c.ticks += ticks;
        if (c.ticks >= kChangeTicks) c.open = false;
    }
    switch (step_) {
        case Step::Boot:
            if (now != "title") break;
            report("title-present-ms", sinceSpawnMs());
            report("title-ticks", static_cast<double>(scene.tickCount()));
            if (def_.kind == BenchKind::Start) return false;
            if (def_.kind == BenchKind::Stage && root) {
                root->gotoLabel(game::AppRoot::gameLabel(def_.stage));
                scene.endOfEvent();
                next(Step::Game);
                pendingTap_ = true;
                break;
            }
            next(Step::Title);
            break;
        case Step::Title:
            if (stepTicks_ < kSettleTicks) break;
            pendingClicks_.push_back("cm/cmwind_btn");
            watch("launch-closed", pass_ + 1);
            next(Step::Closed);
            break;
        case Step::Closed:
            if (stepTicks_ < kSettleTicks) break;
            if (def_.kind == BenchKind::Idle && def_.idle == "title") {
                startCounting();
                break;
            }
            pendingClicks_.push_back("title/startBtn");
            next(Step::Select);
            break;
        case Step::Select:
            if (now != "colection" || stepTicks_ < kSettleTicks) break;
            if (def_.kind == BenchKind::Idle) {
                startCounting();
                break;
            }
            pendingClicks_.push_back("colection/stage1");
            next(Step::Game);
            break;
        case Step::Game:
            if (def_.kind == BenchKind::Stage) {
                if (now == game::AppRoot::gameLabel(def_.stage) && !pendingTap_) startCounting();
                break;
            }
            if (now != "game1" || stepTicks_ < kSettleTicks) break;
            pendingTap_ = true;
            next(Step::Drag);
            break;
        case Step::Drag:
            // Up the course to the goal, 5 units a tick, then wait for the result.
            if (dragTick_ >= 0 && ticks > 0) {
                dragTick_ += static_cast<int>(ticks);
                double y = std::max(200.0, 700.0 - 5.0 * dragTick_);
                scene.pointerMove({320, y});
                if (y <= 200) {
                    scene.pointerUp({320, y});
                    dragTick_ = -1;
                }
                scene.endOfEvent();
            }
            if (now == "result") {
                next(Step::Result);
            } else if (stepTicks_ > 600) {
                std::fprintf(stderr, "mirudan: bench: stage 1 did not reach the result\n");
                return false;
            }
            break;
        case Step::Result:
            if (stepTicks_ < kSettleTicks) break;
            finishWalk();
            return false;
        case Step::Counting:
            // A frame is a tick here: a tick that changes nothing presents nothing.
            if (def_.kind == BenchKind::Stage && ticks_ - countFrom_ >= def_.frames) {
                report("cpu-per-frame-us",
                       (cpuSeconds() - cpuFrom_) * 1e6 / static_cast<double>(ticks_ - countFrom_));
                report("frames", static_cast<double>(ticks_ - countFrom_));
                return false;
            }
            if (def_.kind == BenchKind::Idle && wallSeconds() - wallFrom_ >= def_.seconds) {
                double wall = wallSeconds() - wallFrom_;
                report("idle-cpu-ms-per-s", (cpuSeconds() - cpuFrom_) * 1e3 / wall);
                report("idle-frames-per-s", static_cast<double>(frames_ - countFrom_) / wall);
                return false;
            }
            break;
        case Step::Done:
            return false;
    }
    return step_ != Step::Done;
}

void BenchDriver::finishWalk() {
    double worst = 0;
    long long late = 0;
    for (const Change& c : changes_) {
        std::string name = "change-" + c.name;
        report((name + "-ms").c_str(), c.worstMs);
        report((name + "-late-ticks").c_str(), static_cast<double>(c.lateTicks));
        worst = std::max(worst, c.worstMs);
        late = std::max(late, c.lateTicks);
    }
    report("change-worst-ms", worst);
    report("change-late-ticks", static_cast<double>(late));
}

}  // namespace desktop
