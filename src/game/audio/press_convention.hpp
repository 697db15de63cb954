// SPDX-License-Identifier: MIT
#pragma once

#include "game/context.hpp"
#include "game/play/press_button.hpp"

namespace game {

/// The button press convention: the button plays its press animation from its label "off",
/// then the click sound plays. The caller runs the button's action after it.
void pressWithClick(Context& context, PressButton& button);

}  // namespace game
