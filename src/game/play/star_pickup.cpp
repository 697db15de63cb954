// SPDX-License-Identifier: MIT
#include "game/play/star_pickup.hpp"

#include "game/play/game_screen.hpp"

namespace game {

StarPickup::StarPickup(clip::Clip& clip, Context&) : clip::Controller(clip), StarPickupParts(clip) {
    clip.setFrameAction(1, [this] { create(); });
}

void StarPickup::create() {
    clip().stop();
    if (screen && hitMc) hitFruit_ = clip().onTick([this] { hitFruit(); });
    hit_ = false;
}

void StarPickup::hitFruit() {
    hit_ = hitMc && screen->contactTouchesBox(*hitMc);
    if (!hit_) return;
    hitFruit_.reset();
    screen->sflag += 1;
    if (screen->star) screen->star->nextFrame();
    clip().gotoAndStop(2);
}

void StarPickup::Pause() {
    if (!hit_) hitFruit_.reset();
}

void StarPickup::unPause() {
    if (!hit_ && screen && hitMc && !hitFruit_) hitFruit_ = clip().onTick([this] { hitFruit(); });
}

}  // namespace game
