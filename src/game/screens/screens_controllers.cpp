// SPDX-License-Identifier: MIT
#include "game/controllers.hpp"

namespace game {

void addScreenControllers(std::map<std::string, ControllerClass>& classes) {
    (void)classes;
}

}  // namespace game
