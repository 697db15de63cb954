// SPDX-License-Identifier: MIT
#pragma once

#include "clip/clip.hpp"
#include "game/context.hpp"

namespace game {

/// The title's sound switch `myuBtn`: frame 1 (sound on) sets the master volume to 0.4,
/// frame 2 (sound off) to 0, each time the switch comes to show the frame. Its clicks are
/// the title's. Event thread.
class SoundSwitch : public clip::Controller {
public:
    static constexpr double kVolumeOn = 0.4;
    static constexpr double kVolumeOff = 0;

    SoundSwitch(clip::Clip& clip, Context& context);
};

/// Screams 11 ticks after it is created (on its twelfth frame) and holds that frame;
/// removed earlier, it stays silent. Event thread.
class ScreamClip : public clip::Controller {
public:
    static constexpr int kScreamFrame = 12;

    ScreamClip(clip::Clip& clip, Context& context);
};

}  // namespace game
