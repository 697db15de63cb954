// SPDX-License-Identifier: MIT
#pragma once

// What `mirudan --bench-*` measures for bench/run.sh: start-up, CPU per frame on a
// stage, CPU while a screen stands idle, and the frames of every screen change. It
// plays the game through the scene's own events, as a finger would, and prints
// "name value" lines on stdout.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clip/scene.hpp"

namespace desktop {

/// Which measure to take.
enum class BenchKind {
    None,
    Start,  ///< until the title is on screen
    Stage,  ///< CPU per frame while a stage plays with a still finger
    Idle,   ///< CPU per second while a screen shows with nothing to do
    Walk,   ///< every screen change from the title to a result
};

struct BenchDef {
    BenchKind kind = BenchKind::None;
    int stage = 1;
    int frames = 300;            ///< Stage: frames to count
    std::string idle = "title";  ///< Idle: "title" or "select"
    double seconds = 3;          ///< Idle: wall time to count
};

/// Drives and watches the loop. Event thread.
class BenchDriver {
public:
    explicit BenchDriver(BenchDef def) : def_(std::move(def)) {}

    /// Events the driver sends at the start of a loop pass (as the loop's own events).
    void beforePass(clip::Scene& scene);
    /// After a pass: `drew` a frame, `workMs` from the pass's start to the present,
    /// `ticks` run in it. Returns false once the measure is done.
    bool afterPass(clip::Scene& scene, bool drew, double workMs, long long ticks);
    [[nodiscard]] bool active() const { return def_.kind != BenchKind::None; }

private:
    struct Change {
        std::string name;
        long long firstPass = 0;
        double worstMs = 0;
        long long lateTicks = 0;
        long long ticks = 0;
        bool open = true;
    };
    enum class Step { Boot, Title, Closed, Select, Game, Drag, Result, Counting, Done };
    void report(const char* what, double value);
    void watch(const std::string& name, long long fromPass);
    void clickOn(clip::Scene& scene, std::string_view path);
    void finishWalk();
    [[nodiscard]] std::string label(const clip::Scene& scene) const;

    BenchDef def_;
    Step step_ = Step::Boot;
    long long pass_ = 0, frames_ = 0, ticks_ = 0, stepTicks_ = 0;
    bool firstPresentTold_ = false;
    std::string lastLabel_;
    std::vector<Change> changes_;
    std::vector<std::string> pendingClicks_;
    bool pendingTap_ = false;
    int dragTick_ = -1;
    double cpuFrom_ = 0, wallFrom_ = 0;
    long long countFrom_ = 0;
};

/// Milliseconds since the bench started this process (MIRUDAN_BENCH_T0), or -1.
double sinceSpawnMs();
/// CPU seconds of this process, user and system.
double cpuSeconds();
/// Wall seconds on a steady clock.
double wallSeconds();

}  // namespace desktop
