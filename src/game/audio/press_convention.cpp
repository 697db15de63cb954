// SPDX-License-Identifier: MIT
#include "game/audio/press_convention.hpp"

#include "game/audio/sounds.hpp"

namespace game {

void pressWithClick(Context& context, PressButton& button) {
    button.press();
    playClickSound(context);
}

}  // namespace game
