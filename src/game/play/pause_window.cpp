// SPDX-License-Identifier: MIT
#include "game/play/pause_window.hpp"

#include "game/app/clip_links.hpp"
#include "game/audio/press_convention.hpp"
#include "game/play/game_screen.hpp"

namespace game {

PauseWindow::PauseWindow(clip::Clip& clip, Context& context)
    : clip::Controller(clip), context_(context), swv_(context), cm1_(context) {
    clip.setFrameAction(1, [this] { rest(); });
    clip.setFrameAction(2, [this] { show(); });
}

PauseWindow::~PauseWindow() {
    // The screen is going with the window open: close its ads, do not resume the run.
    resumeClick_.reset();
    adoff();
}

void PauseWindow::rest() {
    clip().stop();
    parentObject_ = parentController<GameScreen>(clip(), "GameScreen");
}

void PauseWindow::show() {
    clip().stop();
    swv_.openBanner(AdErrorPolicy::Closing);
    cm1_.openPanel(220);
    if (auto* button = namedChild(clip(), "can_btn1")) {
        resumeClick_ = button->onClick([this](const clip::PointerEvent&) { Click_can(); });
    }
}

void PauseWindow::adoff() {
    swv_.closeAdView();
    cm1_.closeAdView();
}

void PauseWindow::Click_can() {
    if (auto* button = namedChild(clip(), "can_btn1")) pressWithClick(context_, *button);
    adoff();
    resumeClick_.reset();
    if (parentObject_) parentObject_->unPauseControl();
    clip().gotoAndStop(1);
}

}  // namespace game
