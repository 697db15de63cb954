// SPDX-License-Identifier: MIT
#pragma once

#include "clip/clip.hpp"
#include "game/context.hpp"

namespace game {

/// The button press convention: the button plays its press animation from its label "off",
/// then the click sound plays. The caller runs the button's action after it.
void pressWithClick(Context& context, clip::Clip& button);

}  // namespace game
