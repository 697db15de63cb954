// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace game {

/// The screen's visible size in whole units and the values a banner is placed by.
/// Plain numbers: computed afresh at every banner open and once more at start-up.
struct ScreenMetrics {
    std::int32_t sh = 0;  ///< visible height, truncated toward zero
    std::int32_t sw = 0;  ///< visible width, truncated toward zero
    double ss = 0;        ///< stage width / sw: stage units per visible unit
    double hh = 0;        ///< sh * ss: the visible height in stage units
    double hhh = 0;       ///< hh - stage height
    double hhhh = 0;      ///< hhh / 2
    double hhhhh = 0;     ///< stage height + hhhh: bottom of the visible area
    double pad = 0;       ///< sh / sw: visible height-to-width ratio
    double ps = 0;        ///< (sw - stage width) / 2

    /// Derives every value from already truncated sizes and the stage size, dividing as
    /// reals (a width of 0 gives values that are not finite, as the arithmetic says).
    [[nodiscard]] static ScreenMetrics derive(std::int32_t sw, std::int32_t sh, double stageWidth,
                                              double stageHeight);
    /// Truncates the visible size and derives the rest (what every banner open does).
    [[nodiscard]] static ScreenMetrics measure(double visibleWidth, double visibleHeight,
                                               double stageWidth, double stageHeight);
};

/// Truncates toward zero into a 32-bit integer; values that are not finite read as 0 and
/// values beyond the range are clamped to it.
[[nodiscard]] std::int32_t truncateToInt(double value);

}  // namespace game
