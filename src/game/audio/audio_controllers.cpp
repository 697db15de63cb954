// SPDX-License-Identifier: MIT
#include "game/controllers.hpp"

namespace game {

void addAudioControllers(std::map<std::string, ControllerClass>& classes) {
    (void)classes;
}

}  // namespace game
