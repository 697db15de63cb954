// SPDX-License-Identifier: MIT
#pragma once

// A model of a real finger playing a planned run: the path the player means, followed a
// little late, with a smooth wobble on top, optionally at a slower pace. Plays the
// committed replays as a new player would and counts how often they still clear.
// Deterministic: the same model and seed give the same finger, on every machine.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "content/loader.hpp"
#include "solver.hpp"

namespace solver {

/// How the finger strays from the path it means. docs/stages.md gives the figures.
struct FingerModel {
    double wobble = 6;      ///< RMS of the box's stray from the meant path on each axis, units
    double wobbleHz = 2;    ///< corner of the wobble's low-pass: slower than this, smooth
    double delay = 2;       ///< ticks the finger follows the meant path late, on average
    double jitter = 1;      ///< RMS of the slow drift of that lag, ticks
    double jitterHz = 0.5;  ///< corner of the lag's low-pass
    double pace = 0;        ///< the finger's top speed, units per tick (0: no limit)
};

/// A smooth random walk: white noise through two one-pole low-passes at `hz`, scaled so
/// that each axis has RMS `rms` once settled. Starts at rest (zero).
class Wobble {
public:
    Wobble(double rms, double hz, double frameRate, std::uint64_t seed);
    /// The next value of one axis pair.
    struct Step {
        double x, y;
    };
    Step next();

private:
    double gaussian();
    std::uint64_t state_;
    double a_ = 0, gain_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
    std::optional<double> spare_;
};

/// The finger positions of one attempt at the meant run, one per tick from tick 1 on
/// (`ticks` of them): the meant path read `delay` ± drift ticks late, plus the wobble, at
/// most `pace` units a tick. Past its end the meant path goes on towards `goal` (the goal
/// area's centre) at the run's last pace, as a player finishes onto the flag.
[[nodiscard]] std::vector<Vec2> fingerPath(const Run& meant, const FingerModel& model,
                                           std::uint64_t seed, int ticks, double frameRate,
                                           std::optional<Vec2> goal);

/// Plays `meant` on stage `stage` `seeds` times (seeds 0..seeds-1), each with its own
/// finger, through the real game; counts the clears and the three-star clears.
[[nodiscard]] HumanResult playAsHuman(const content::Content& content, int stage, const Run& meant,
                                      const FingerModel& model, int seeds);

/// The meant run got wrong the same way all along: `early` ticks early (its first moves
/// skipped) or late (negative: the press held longer), and the box's path moved by `shift`
/// (the press stays where it was, so the box jumps by `shift` on its first move and keeps
/// that offset).
[[nodiscard]] Run displaced(const Run& run, int early, Vec2 shift);

inline constexpr int kWholeSlackCap = 8;

/// The meant run played exactly, then a tick early, a tick late, and moved by one unit in
/// each of eight directions: which of these still clear with three stars.
struct Robustness {
    bool exact = false;
    bool early = false;
    bool late = false;
    int shifts = 0;  ///< of the eight one-unit shifts
    /// The most ticks, up to kWholeSlackCap, by which the whole run may be early and late
    /// (every step up to it too) and still take three stars: the stars and the goal count.
    int wholeSlack = 0;
    std::string error;
    [[nodiscard]] bool holds() const { return exact && early && late && shifts == 8; }
};
[[nodiscard]] Robustness playDisplaced(const content::Content& content, int stage,
                                       const Run& meant);

/// The run a replay script plays: the press point and one finger position per tick up to
/// the goal tick. Nullopt, with the reason in `error`, when the script is not a replay.
[[nodiscard]] std::optional<Run> runOfReplay(const std::string& script, std::string* error);

/// Spearman's rank correlation of the values with 1, 2, 3, ... (ties take their mean rank).
[[nodiscard]] double rankCorrelation(const std::vector<double>& values);

/// What a stage's clear rate under the default model must be, and which rules hold over
/// the forty: each message says what is wrong and where. Empty when every floor holds.
[[nodiscard]] std::vector<std::string> floorProblems(const std::vector<HumanResult>& results);

/// Where a stage's committed run is too fine for a finger: a margin under 8 units, a slack
/// under 4 ticks, or a star entered by less than 10 units. Empty when none.
[[nodiscard]] std::vector<std::string> marginProblems(int stage, const Metrics& m);

/// The stages in blocks of one idea each (docs/stage-design.md): first and last stage.
inline constexpr std::array<std::array<int, 2>, 10> kBlocks = {{{1, 3},
                                                                {4, 8},
                                                                {9, 12},
                                                                {13, 16},
                                                                {17, 20},
                                                                {21, 24},
                                                                {25, 28},
                                                                {29, 32},
                                                                {33, 36},
                                                                {37, 40}}};

/// How the order of the clear rates departs from the design: a stage easier than the one
/// before it in its block, or a block that starts easier than the end of the block two
/// before it. Empty when the order holds.
[[nodiscard]] std::vector<std::string> orderProblems(const std::vector<HumanResult>& results);

}  // namespace solver
