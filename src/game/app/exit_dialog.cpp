// SPDX-License-Identifier: MIT
#include "game/app/exit_dialog.hpp"

#include "game/app/app_root.hpp"
#include "game/app/clip_links.hpp"
#include "game/audio/press_convention.hpp"

namespace game {

ExitDialog::ExitDialog(clip::Clip& clip, Context& context)
    : clip::Controller(clip), context_(context), cm1_(context) {
    clip.setFrameAction(1, [this] { rest(); });
    clip.setFrameAction(2, [this] { open(); });
}

void ExitDialog::rest() {
    clip().stop();
    parentObject_ = parentRoot(clip());
    if (parentObject_) parentObject_->cmw = false;
}

void ExitDialog::open() {
    clip().stop();
    cm1_.openPanel(220);
    if (parentObject_) parentObject_->cmw = true;
    if (auto* button = namedChild(clip(), "end_btn1")) {
        endClick_ = button->onClick([this](const clip::PointerEvent&) { Click_end(); });
    }
    if (auto* button = namedChild(clip(), "can_btn1")) {
        canClick_ = button->onClick([this](const clip::PointerEvent&) { Click_can(); });
    }
}

void ExitDialog::disarm() {
    canClick_.reset();
    endClick_.reset();
}

void ExitDialog::Click_end() {
    disarm();
    // The panel is left as it is: the app ends with this event.
    context_.services.app.quit();
}

void ExitDialog::Click_can() {
    if (auto* button = namedChild(clip(), "can_btn1")) pressWithClick(context_, *button);
    disarm();
    adoff();
    clip().gotoAndStop(1);
}

void ExitDialog::adoff() {
    cm1_.closeAdView();
}

}  // namespace game
