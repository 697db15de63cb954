// SPDX-License-Identifier: MIT
#include "game/app/app_root.hpp"
#include "game/app/boot_clip.hpp"
#include "game/app/exit_dialog.hpp"
#include "game/controllers.hpp"

namespace game {

void addAppControllers(std::map<std::string, ControllerClass>& classes) {
    classes["AppRoot"] = classOf<AppRoot, AppRootParts>({
        .requiredLabels = {"title", "colection", "colection2", "failed", "result"},
        .minFrames = 80,
    });
    classes["BootClip"] = classOf<BootClip, BootClipParts>({.minFrames = BootClip::kStartupFrame});
    classes["ExitDialog"] = classOf<ExitDialog, ExitDialogParts>({.minFrames = 2});
}

}  // namespace game
