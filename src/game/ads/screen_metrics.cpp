// SPDX-License-Identifier: MIT
#include "game/ads/screen_metrics.hpp"

#include <cmath>
#include <limits>

namespace game {

std::int32_t truncateToInt(double value) {
    if (!std::isfinite(value)) return 0;
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    if (value <= kMin) return std::numeric_limits<std::int32_t>::min();
    if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(value));
}

ScreenMetrics ScreenMetrics::derive(std::int32_t sw, std::int32_t sh, double stageWidth,
                                    double stageHeight) {
    ScreenMetrics m;
    m.sh = sh;
    m.sw = sw;
    m.ss = stageWidth / static_cast<double>(sw);
    m.hh = static_cast<double>(sh) * m.ss;
    m.hhh = m.hh - stageHeight;
    m.hhhh = m.hhh / 2;
    m.hhhhh = stageHeight + m.hhhh;
    m.pad = static_cast<double>(sh) / static_cast<double>(sw);
    m.ps = (static_cast<double>(sw) - stageWidth) / 2;
    return m;
}

ScreenMetrics ScreenMetrics::measure(double visibleWidth, double visibleHeight, double stageWidth,
                                     double stageHeight) {
    return derive(truncateToInt(visibleWidth), truncateToInt(visibleHeight), stageWidth,
                  stageHeight);
}

}  // namespace game
