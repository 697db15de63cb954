// SPDX-License-Identifier: MIT
#include "game/audio/sound_switch.hpp"
#include "game/controllers.hpp"

namespace game {

void addAudioControllers(std::map<std::string, ControllerClass>& classes) {
    classes["SoundSwitch"] = classOf<SoundSwitch>({.minFrames = 2});
    classes["ScreamClip"] = classOf<ScreamClip>({.minFrames = ScreamClip::kScreamFrame});
}

}  // namespace game
