// SPDX-License-Identifier: MIT
#include "game/screens/failed_screen.hpp"

#include "game/audio/press_convention.hpp"

namespace game {

FailedScreen::FailedScreen(clip::Clip& clip, Context& context)
    : clip::Controller(clip),
      FailedScreenParts(clip),
      context_(context),
      swv_(context),
      cm1_(context),
      cm2_(context) {
    clip.setFrameAction(1, [this] { countFailure(); });
    clip.setFrameAction(2, [this] { showScreen(); });
    clip.setFrameAction(3, [this] { showInterstitial(); });
}

void FailedScreen::countFailure() {
    clip().stop();
    if (!root) return;
    root->cmw = false;
    // The stage just played, for the layout's "STAGE {stage}"; nothing else reads it.
    if (isStage(root->flag)) clip().setProp("stage", std::to_string(root->flag));
    root->hitw += 1;
    if (root->hitw >= kFailuresPerInterstitial) {
        root->hitw = 0;
        clip().gotoAndStop(3);
    } else {
        clip().gotoAndStop(2);
    }
}

void FailedScreen::showScreen() {
    clip().stop();
    swv_.openBanner(AdErrorPolicy::Closing);
    cm1_.openPanel(220);
    if (menuBtn) {
        menuClick_ = menuBtn.clip()->onClick([this](const clip::PointerEvent&) { menuBtnClick(); });
    }
    if (retryBtn) {
        retryClick_ =
            retryBtn.clip()->onClick([this](const clip::PointerEvent&) { retryBtnClick(); });
    }
}

void FailedScreen::showInterstitial() {
    clip().stop();
    if (root) root->cmw = true;
    cm2_.openInterstitial("ad7.html", AdErrorPolicy::Closing);
    if (cmwind2_btn) {
        closeClick_ =
            cmwind2_btn.clip()->onClick([this](const clip::PointerEvent&) { Click2_cmw(); });
    }
}

void FailedScreen::adoff() {
    swv_.closeAdView();
    cm1_.closeAdView();
}

void FailedScreen::exit() {
    adoff();
    cm2_.closeAdView();
}

void FailedScreen::disarm() {
    menuClick_.reset();
    retryClick_.reset();
}

void FailedScreen::menuBtnClick() {
    if (menuBtn) pressWithClick(context_, *menuBtn);
    disarm();
    adoff();
    if (root) root->gotoLabel("colection");
}

void FailedScreen::retryBtnClick() {
    if (retryBtn) pressWithClick(context_, *retryBtn);
    disarm();
    adoff();
    if (!root) return;
    int flag = root->flag;
    root->gotoLabel(isStage(flag) ? AppRoot::gameLabel(flag) : "colection");
}

void FailedScreen::Click2_cmw() {
    if (cmwind2_btn) pressWithClick(context_, *cmwind2_btn);
    cm2_.closeAdView();
    closeClick_.reset();
    if (root) root->cmw = false;
    clip().gotoAndStop(2);
}

}  // namespace game
