// SPDX-License-Identifier: MIT
#pragma once

// Replays: a found run written as a script of the headless runner (docs/runner.md),
// headed by the stage's content hash so a stale replay names its stage.

#include <optional>
#include <string>

#include "clip/clip_def.hpp"
#include "solver.hpp"

namespace solver {

/// "stage07.txt".
[[nodiscard]] std::string replayFileName(int stage);

/// The runner script of a run: the header with `hash`, `goto`, the tap, the press at the
/// start point, a move before each tick, then the result screen and its expectations.
[[nodiscard]] std::string replayScript(int stage, const std::string& hash, const Run& run,
                                       int frameRate, double maxStep);

/// The content hash in a replay's header ("# stage 7 content 0123abcd..."), if it has one
/// for that stage.
[[nodiscard]] std::optional<std::string> replayHash(const std::string& script, int stage);

/// Nothing when the replay was made from the stage as the library holds it; else the
/// message that tells the developer what to do, naming `shownPath` (e.g. "replays/stage07.txt").
[[nodiscard]] std::optional<std::string> staleReplay(const clip::Library& library, int stage,
                                                     const std::string& script,
                                                     const std::string& shownPath);

}  // namespace solver
