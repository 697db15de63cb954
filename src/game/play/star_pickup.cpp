// SPDX-License-Identifier: MIT
#include "game/play/star_pickup.hpp"

#include "game/play/game_screen.hpp"
#include "game/play/links.hpp"

namespace game {

StarPickup::StarPickup(clip::Clip& clip, Context&) : clip::Controller(clip) {
    clip.setFrameAction(1, [this] { create(); });
}

void StarPickup::create() {
    clip().stop();
    screen_ = controllerAbove<GameScreen>(clip(), 3, "GameScreen");
    (void)requireChild(clip(), "hitMc");
    if (screen_) hitFruit_ = clip().onTick([this] { hitFruit(); });
    hit_ = false;
}

void StarPickup::hitFruit() {
    hit_ = screen_->contactTouchesBox(clip());
    if (!hit_) return;
    hitFruit_.reset();
    screen_->sflag += 1;
    if (auto* counter = screen_->star()) counter->nextFrame();
    clip().gotoAndStop(2);
}

void StarPickup::Pause() {
    if (!hit_) hitFruit_.reset();
}

void StarPickup::unPause() {
    if (!hit_ && screen_ && !hitFruit_) hitFruit_ = clip().onTick([this] { hitFruit(); });
}

}  // namespace game
