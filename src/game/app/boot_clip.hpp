// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "clip/clip.hpp"
#include "game/ads/screen_metrics.hpp"
#include "game/app/app_root.hpp"
#include "game/context.hpp"
#include "game/parts.hpp"

namespace game {

/// What start-up measured: the screen metrics with their fallbacks and the stage size used.
struct StartupMetrics {
    ScreenMetrics screen;
    double ssw = 640;  ///< stage width, 640 when the platform reports 0
    double ssh = 960;  ///< stage height, 960 when the platform reports 0
};

/// Measures the screen the way start-up does: a visible size below 1 falls back to the
/// screen's resolution and then to 640 x 960; a stage of 0 is taken as 640 x 960.
[[nodiscard]] StartupMetrics measureAtStartup(platform::Device& device);

struct BootClipParts : PartSet {
    using PartSet::PartSet;
    Up<AppRoot, 1> root{*this};
};

/// The clip `AppRoot` shows at launch: frames 1 to 14 are the opening; frame 15 sets the
/// ambient audio mode, stores the screen measurements (and `ct` when needed) and sends
/// `AppRoot` to the title. Event thread.
class BootClip : public clip::Controller, public BootClipParts {
public:
    static constexpr int kStartupFrame = 15;

    BootClip(clip::Clip& clip, Context& context);

    [[nodiscard]] const StartupMetrics& measured() const { return measured_; }

private:
    void startUp();

    Context& context_;
    StartupMetrics measured_;
};

}  // namespace game
