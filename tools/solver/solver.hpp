// SPDX-License-Identifier: MIT
#pragma once

// The stage solver: plays a stage's world on a probe session of the real game (the box
// parked out of the way), sweeps every finger position a player could reach under a speed
// limit, tick by tick, and backtracks the earliest clear with all three stars and the
// earliest clear with none. Found runs are replayed through a fresh session to prove them.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.hpp"
#include "content/loader.hpp"

namespace solver {

using base::Rect;
using base::Vec2;

/// The finger model and the search grid.
struct SearchDef {
    double maxStep = 12;  ///< finger speed limit: stage units per tick (720 units/s at 60 ticks/s)
    double cell = 4;      ///< grid spacing of the finger positions, stage units
    int maxTicks = 3600;  ///< give up after this many ticks of play (60 s)
    int windowCap = 120;  ///< timing windows are measured up to this many ticks either side
    bool findRobust = true;  ///< also search the most robust three-star run (the replay)
};

/// A finger path. `points[k]` is the box's position tested at tick k + 1, so `points[0]` is
/// the start point; the finger moves to `points[k]` just before tick k. The goal test fires
/// at `goalTick`, which tests the last point.
struct Run {
    bool found = false;
    int goalTick = 0;
    int stars = 0;
    std::vector<Vec2> points;
};

/// How hard the three-star run is.
struct Metrics {
    double narrowestWidth = 0;  ///< narrowest course across the path's travel (stage units)
    int narrowestTick = 0;
    int tightestWindow = 0;  ///< fewest consecutive ticks a path point stays safe around its tick
    int tightestTick = 0;
    double maxStep = 0;  ///< fastest finger step of the path, stage units per tick
    /// How far the finger could stray at every tick (units) and still be on the course,
    /// clear of hazards, not at the goal before the last star, and take every star.
    double margin = 0;
    int marginTick = 0;
    /// How many ticks early or late every point of the path could be and still be safe.
    int slack = 0;
    int slackTick = 0;
    /// The least of the stars' deepest entries: how far inside its contact zone the path
    /// takes each star (units).
    double starEntry = 0;
};

/// The outcome of replaying a run through a fresh session.
struct Verification {
    bool ok = false;
    std::string label;  ///< the screen reached
    int resultScore = -1;
    long long ticks = 0;  ///< ticks played
    std::string error;    ///< what did not match, empty when ok
};

/// How a stage's three-star run fared played by the finger model (finger.hpp).
struct HumanResult {
    int stage = 0;
    int plays = 0;
    int clears = 0;
    int threeStars = 0;
    std::string error;  ///< why it could not be played
    [[nodiscard]] double clearRate() const { return plays ? double(clears) / plays : 0; }
    [[nodiscard]] double threeStarRate() const { return plays ? double(threeStars) / plays : 0; }
};

/// Everything the solver found for one stage.
struct StageReport {
    int stage = 0;
    std::string hash;         ///< content hash of the stage's definition
    bool cleared = false;     ///< some clear exists under the speed limit
    int firstClearTick = 0;   ///< the earliest clear with any number of stars
    Run fastest;              ///< the earliest three-star clear at the speed limit
    Run allStars;             ///< the most robust three-star clear (the replay)
    double speedNeeded = 0;   ///< the finger speed `allStars` needs, stage units per tick
    bool robust = false;      ///< whether `allStars` came from the robust search
    double robustMargin = 0;  ///< the stray (units, on the grid) the search held it to
    int robustSlack = 0;      ///< the ticks early or late the search held it to
    Run noStars;
    Metrics metrics;  ///< of `allStars`
    Verification allStarsCheck;
    Verification noStarsCheck;
    long long probeTicks = 0;   ///< ticks of the real game played by the probes
    long long replayTicks = 0;  ///< ticks played by the proofs (the replays, in process)
    double replaySeconds = 0;   ///< wall time of the proofs
    double seconds = 0;         ///< wall time spent on the stage
    std::string error;          ///< why the stage could not be searched at all
    /// The three-star run played under the finger model, when asked for.
    std::optional<HumanResult> human;
};

/// Searches one stage (1..40). Never throws for bad content: the report says what went wrong.
/// Builds its own sessions; `content` is only read, so stages may be solved on several
/// threads at once.
[[nodiscard]] StageReport solveStage(const content::Content& content, int stage,
                                     const SearchDef& def = {});

/// Replays a run through a fresh session: the tap, a press at the start point, one move per
/// tick; then checks the result screen, `result_score` and the record's stage keys.
[[nodiscard]] Verification verifyRun(const content::Content& content, int stage, const Run& run,
                                     int expectedStars);

/// The finger-path metrics of a found run, measured on a fresh probe.
[[nodiscard]] Metrics measureRun(const content::Content& content, int stage, const Run& run,
                                 const SearchDef& def = {});

}  // namespace solver
