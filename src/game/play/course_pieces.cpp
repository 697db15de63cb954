// SPDX-License-Identifier: MIT
#include "game/play/course_pieces.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "game/play/cardboard_box.hpp"
#include "game/play/game_screen.hpp"
#include "game/play/links.hpp"

namespace game {

// ---- Hazard

Hazard::Hazard(clip::Clip& clip, Context&) : clip::Controller(clip) {
    if (clip.prop("turnStep")) {
        if (auto step = realProp(clip, "turnStep")) {
            turnStep_ = *step;
        } else {
            reportContentError(clip, "prop 'turnStep' must be a number of degrees, got '" +
                                         *clip.prop("turnStep") + "'; the hazard does not turn");
        }
    }
    screen_ = controllerAbove<GameScreen>(clip, 2, "GameScreen");
    if (screen_) hitFruit_ = clip.onTick([this] { hitFruit(); });
}

void Hazard::hitFruit() {
    // Turn first, then test: the contact is judged at the new angle.
    if (turnStep_ != 0) clip().setRotation(clip().rotation() + turnStep_);
    if (!screen_->contactTouchesBox(clip())) return;
    hitFruit_.reset();
    screen_->TimeUp();
}

// ---- LineMove

LineMove::LineMove(clip::Clip& clip, Context&) : clip::Controller(clip) {
    screen_ = controllerAbove<GameScreen>(clip, 2, "GameScreen");
    if (screen_) hitGole_ = clip.onTick([this] { hitGole(); });
}

void LineMove::hitGole() {
    auto* goal = clip().child("hitMc");
    auto* box = screen_->dBox();
    // The whole box counts here, not its contact area.
    if (!goal || !box || !goal->touches(*box)) return;
    hitGole_.reset();
    screen_->Gole();
    if (auto* b = screen_->box()) b->Pause();
}

// ---- RandomVariantClip

RandomVariantClip::RandomVariantClip(clip::Clip& clip, Context& context) : clip::Controller(clip) {
    clip.setFrameAction(1, [this, &context] {
        const double r = context.services.random.next();
        num_ = std::clamp(static_cast<int>(std::floor(r * 3)), 0, 2);
        this->clip().gotoAndStop(num_ + 1);
    });
}

}  // namespace game
