// SPDX-License-Identifier: MIT
#include "game/controllers.hpp"

namespace game {

void addPlayControllers(std::map<std::string, ControllerClass>& classes) {
    (void)classes;
}

}  // namespace game
