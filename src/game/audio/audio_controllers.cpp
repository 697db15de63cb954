// SPDX-License-Identifier: MIT
#include "game/audio/sound_switch.hpp"
#include "game/controllers.hpp"

namespace game {

void addAudioControllers(std::map<std::string, ControllerClass>& classes) {
    classes["SoundSwitch"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<SoundSwitch>(c, ctx); },
        .requiredChildren = {},
        .requiredLabels = {},
        .minFrames = 2,
    };
    classes["ScreamClip"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<ScreamClip>(c, ctx); },
        .requiredChildren = {},
        .requiredLabels = {},
        .minFrames = ScreamClip::kScreamFrame,
    };
}

}  // namespace game
