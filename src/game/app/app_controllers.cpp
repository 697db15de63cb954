// SPDX-License-Identifier: MIT
#include "game/app/app_root.hpp"
#include "game/controllers.hpp"

namespace game {

void addAppControllers(std::map<std::string, ControllerClass>& classes) {
    classes["AppRoot"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<AppRoot>(c, ctx); },
        .requiredChildren = {{"end", 11}, {"cm", 11}},
        .requiredLabels = {"title", "colection", "colection2", "failed", "result"},
        .minFrames = 80,
    };
}

}  // namespace game
