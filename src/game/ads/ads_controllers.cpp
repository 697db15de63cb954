// SPDX-License-Identifier: MIT
#include "game/ads/launch_ad_window.hpp"
#include "game/controllers.hpp"

namespace game {

void addAdControllers(std::map<std::string, ControllerClass>& classes) {
    classes["LaunchAdWindow"] = {
        .make = [](clip::Clip& c,
                   Context& ctx) { return std::make_unique<LaunchAdWindow>(c, ctx); },
        .requiredChildren = {{"cmwind_btn", 1}},
        .requiredLabels = {},
        .minFrames = 2,
    };
}

}  // namespace game
