// SPDX-License-Identifier: MIT
#include "game/audio/press_convention.hpp"

#include "game/audio/sounds.hpp"

namespace game {

void pressWithClick(Context& context, clip::Clip& button) {
    button.gotoAndPlay("off");
    playClickSound(context);
}

}  // namespace game
