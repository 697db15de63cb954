// SPDX-License-Identifier: MIT
#include "game/ads/launch_ad_window.hpp"
#include "game/controllers.hpp"

namespace game {

void addAdControllers(std::map<std::string, ControllerClass>& classes) {
    classes["LaunchAdWindow"] = classOf<LaunchAdWindow, LaunchAdWindowParts>({.minFrames = 2});
}

}  // namespace game
