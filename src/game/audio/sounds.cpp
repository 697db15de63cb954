// SPDX-License-Identifier: MIT
#include "game/audio/sounds.hpp"

namespace game {

void playClickSound(Context& context) {
    context.services.audio.play("ClickSE", 0, 1);
}
void jinSound(Context& context) {
    context.services.audio.play("Jin", 0, 1);
}
void playScream(Context& context) {
    context.services.audio.play("Scream", 0, 1);
}

}  // namespace game
