// SPDX-License-Identifier: MIT
#include "game/app/exit_dialog.hpp"

#include "game/audio/press_convention.hpp"

namespace game {

ExitDialog::ExitDialog(clip::Clip& clip, Context& context)
    : clip::Controller(clip), ExitDialogParts(clip), context_(context), cm1_(context) {
    clip.setFrameAction(1, [this] { rest(); });
    clip.setFrameAction(2, [this] { open(); });
}

void ExitDialog::rest() {
    clip().stop();
    // The views beneath come back where they were.
    context_.adViews.uncover();
    if (root) root->cmw = false;
}

void ExitDialog::open() {
    clip().stop();
    cm1_.openPanel(220);
    // Web views are drawn above the card, so the screen's views that it overlaps go
    // (the screen keeps them open) and views opened beneath it start hidden.
    if (card) {
        auto r = card->worldBounds();
        if (!r.empty()) context_.adViews.cover({r.left, r.top, r.width(), r.height()}, &cm1_);
    }
    if (root) root->cmw = true;
    if (end_btn1) {
        endClick_ = end_btn1->onClick([this](const clip::PointerEvent&) { Click_end(); });
    }
    if (can_btn1) {
        canClick_ = can_btn1.clip()->onClick([this](const clip::PointerEvent&) { Click_can(); });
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
    if (can_btn1) pressWithClick(context_, *can_btn1);
    disarm();
    adoff();
    clip().gotoAndStop(1);
}

void ExitDialog::exit() {
    adoff();
    context_.adViews.uncover();
}

void ExitDialog::adoff() {
    cm1_.closeAdView();
}

}  // namespace game
