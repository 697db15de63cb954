// SPDX-License-Identifier: MIT
#include "game/controllers.hpp"

namespace game {

void addShareControllers(std::map<std::string, ControllerClass>& classes) {
    (void)classes;
}

}  // namespace game
