// SPDX-License-Identifier: MIT
#include "game/play/course_pieces.hpp"

#include <algorithm>
#include <cmath>

#include "game/play/cardboard_box.hpp"
#include "game/play/game_screen.hpp"
#include "game/play/star_pickup.hpp"

namespace game {

// ---- Hazard

Hazard::Hazard(clip::Clip& clip, Context&) : clip::Controller(clip), HazardParts(clip) {
    if (clip.prop("turnStep")) {
        if (auto step = realProp(clip, "turnStep")) {
            turnStep_ = *step;
        } else {
            reportContentError(clip, "prop 'turnStep' must be a number of degrees, got '" +
                                         *clip.prop("turnStep") + "'; the hazard does not turn");
        }
    }
    if (screen) hitFruit_ = clip.onTick([this] { hitFruit(); });
}

void Hazard::hitFruit() {
    // Turn first, then test: the contact is judged at the new angle.
    if (turnStep_ != 0) clip().setRotation(clip().rotation() + turnStep_);
    if (!hitMc || !screen->contactTouchesBox(*hitMc)) return;
    hitFruit_.reset();
    screen->TimeUp();
}

// ---- LineMove

LineMove::LineMove(clip::Clip& clip, Context&) : clip::Controller(clip), LineMoveParts(clip) {
    if (screen) hitGole_ = clip.onTick([this] { hitGole(); });
}

void LineMove::hitGole() {
    const clip::Clip* box = screen->dBox.clip();
    // The whole box counts here, not its contact area.
    if (!hitMc || !box || !hitMc->touches(*box)) return;
    hitGole_.reset();
    screen->Gole();
    if (screen->dBox) screen->dBox->Pause();
}

// ---- RandomVariantClip

RandomVariantClip::RandomVariantClip(clip::Clip& clip, Context& context)
    : clip::Controller(clip), RandomVariantClipParts(clip) {
    clip.setFrameAction(1, [this, &context] {
        const double r = context.services.random.next();
        num_ = std::clamp(static_cast<int>(std::floor(r * 3)), 0, 2);
        this->clip().gotoAndStop(num_ + 1);
    });
}

}  // namespace game
