// SPDX-License-Identifier: MIT
#include "game/app/app_root.hpp"
#include "game/app/boot_clip.hpp"
#include "game/app/exit_dialog.hpp"
#include "game/controllers.hpp"

namespace game {

void addAppControllers(std::map<std::string, ControllerClass>& classes) {
    classes["AppRoot"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<AppRoot>(c, ctx); },
        .requiredChildren = {{"end", 11}, {"cm", 11}},
        .requiredLabels = {"title", "colection", "colection2", "failed", "result"},
        .minFrames = 80,
    };
    classes["BootClip"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<BootClip>(c, ctx); },
        .requiredChildren = {},
        .requiredLabels = {},
        .minFrames = BootClip::kStartupFrame,
    };
    classes["ExitDialog"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<ExitDialog>(c, ctx); },
        .requiredChildren = {{"end_btn1", 2}, {"can_btn1", 2}},
        .requiredLabels = {},
        .minFrames = 2,
    };
}

}  // namespace game
