// SPDX-License-Identifier: MIT
#include "game/play/pause_window.hpp"

#include "game/audio/press_convention.hpp"
#include "game/play/game_screen.hpp"

namespace game {

PauseWindow::PauseWindow(clip::Clip& clip, Context& context)
    : clip::Controller(clip),
      PauseWindowParts(clip),
      context_(context),
      swv_(context),
      cm1_(context) {
    clip.setFrameAction(1, [this] { rest(); });
    clip.setFrameAction(2, [this] { show(); });
}

void PauseWindow::exit() {
    resumeClick_.reset();
    adoff();
}

void PauseWindow::rest() {
    clip().stop();
}

void PauseWindow::show() {
    clip().stop();
    swv_.openBanner(AdErrorPolicy::Closing);
    cm1_.openPanel(220);
    if (can_btn1) {
        resumeClick_ = can_btn1.clip()->onClick([this](const clip::PointerEvent&) { Click_can(); });
    }
}

void PauseWindow::adoff() {
    swv_.closeAdView();
    cm1_.closeAdView();
}

void PauseWindow::Click_can() {
    if (can_btn1) pressWithClick(context_, *can_btn1);
    adoff();
    resumeClick_.reset();
    if (screen) screen->unPauseControl();
    clip().gotoAndStop(1);
}

}  // namespace game
