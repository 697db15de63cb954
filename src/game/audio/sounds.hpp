// SPDX-License-Identifier: MIT
#pragma once

#include "game/context.hpp"

namespace game {

/// One-shot plays: each starts a new playback of the sound once from its beginning;
/// nothing keeps or stops it. Event thread.

/// Plays "ClickSE", the button click.
void playClickSound(Context& context);
/// Plays "Jin", the clear jingle.
void jinSound(Context& context);
/// Plays "Scream", the failure sound.
void playScream(Context& context);

}  // namespace game
