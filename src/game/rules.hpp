// SPDX-License-Identifier: MIT
#pragma once

// The game's fixed numbers, in one place.

namespace game {

/// Stages 1 to kStageCount.
inline constexpr int kStageCount = 40;
/// Stars on each stage; a run takes 0 to kMaxStars.
inline constexpr int kMaxStars = 3;
/// Stage buttons on each stage-select page, and the first stage of each page.
inline constexpr int kStagesPerPage = 20;
inline constexpr int kFirstPageStart = 1;
inline constexpr int kSecondPageStart = kFirstPageStart + kStagesPerPage;
/// Milliseconds from the end of a run (a clear or a failure) to the next screen.
inline constexpr double kEndDelayMs = 1000;
/// Failures since the title that bring the failed screen's interstitial.
inline constexpr int kFailuresPerInterstitial = 3;

/// The id of the outermost clip, made by Game::start.
inline constexpr const char* kRootClip = "AppRoot";

/// Whether N is a stage number.
[[nodiscard]] constexpr bool isStage(int n) {
    return n >= 1 && n <= kStageCount;
}

}  // namespace game
