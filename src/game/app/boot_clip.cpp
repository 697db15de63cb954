// SPDX-License-Identifier: MIT
#include "game/app/boot_clip.hpp"

#include <cmath>

#include "game/save/save_record.hpp"

namespace game {

namespace {

// A measurement that is 0 after truncation (or nonsense: negative) takes the next source.
std::int32_t orFallback(std::int32_t measured, double next, std::int32_t last) {
    if (measured > 0) return measured;
    std::int32_t second = truncateToInt(next);
    return second > 0 ? second : last;
}

double stageOr(double reported, double fallback) {
    return std::isfinite(reported) && reported > 0 ? reported : fallback;
}

}  // namespace

StartupMetrics measureAtStartup(platform::Device& device) {
    auto visible = device.visibleBounds();
    std::int32_t sh = truncateToInt(visible.height);
    std::int32_t sw = truncateToInt(visible.width);
    auto resolution = device.resolution();
    sw = orFallback(sw, resolution.width, 640);
    sh = orFallback(sh, resolution.height, 960);
    auto stage = device.stageSize();
    StartupMetrics m;
    m.ssw = stageOr(stage.width, 640);
    m.ssh = stageOr(stage.height, 960);
    m.screen = ScreenMetrics::derive(sw, sh, m.ssw, m.ssh);
    return m;
}

BootClip::BootClip(clip::Clip& clip, Context& context)
    : clip::Controller(clip), BootClipParts(clip), context_(context) {
    // Frames 1 to 14 are the opening: the clip plays through them one frame per tick.
    clip.setFrameAction(kStartupFrame, [this] { startUp(); });
}

void BootClip::startUp() {
    clip().stop();
    auto record = SaveRecord::open(context_);
    context_.services.audio.setAmbientMode();
    measured_ = measureAtStartup(context_.services.device);
    const auto& m = measured_.screen;
    record.writeStartupMetrics(StoredMetrics{.sh = m.sh,
                                             .sw = m.sw,
                                             .ssh = measured_.ssh,
                                             .ssw = measured_.ssw,
                                             .hhhh = m.hhhh,
                                             .hhhhh = m.hhhhh,
                                             .pad = m.pad,
                                             .ps = m.ps});
    if (root) root->gotoLabel("title");
}

}  // namespace game
