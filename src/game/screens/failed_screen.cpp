// SPDX-License-Identifier: MIT
#include "game/screens/failed_screen.hpp"

#include "game/app/app_root.hpp"
#include "game/app/clip_links.hpp"
#include "game/audio/press_convention.hpp"

namespace game {

FailedScreen::FailedScreen(clip::Clip& clip, Context& context)
    : clip::Controller(clip), context_(context), swv_(context), cm1_(context), cm2_(context) {
    clip.setFrameAction(1, [this] { countFailure(); });
    clip.setFrameAction(2, [this] { showScreen(); });
    clip.setFrameAction(3, [this] { showInterstitial(); });
}

void FailedScreen::countFailure() {
    clip().stop();
    root_ = parentRoot(clip());
    if (!root_) return;
    root_->cmw = false;
    root_->hitw += 1;
    if (root_->hitw >= kFailuresPerInterstitial) {
        root_->hitw = 0;
        clip().gotoAndStop(3);
    } else {
        clip().gotoAndStop(2);
    }
}

void FailedScreen::showScreen() {
    clip().stop();
    swv_.openBanner(AdErrorPolicy::Closing);
    cm1_.openPanel(220);
    if (auto* button = namedChild(clip(), "menuBtn")) {
        menuClick_ = button->onClick([this](const clip::PointerEvent&) { menuBtnClick(); });
    }
    if (auto* button = namedChild(clip(), "retryBtn")) {
        retryClick_ = button->onClick([this](const clip::PointerEvent&) { retryBtnClick(); });
    }
}

void FailedScreen::showInterstitial() {
    clip().stop();
    if (root_) root_->cmw = true;
    cm2_.openInterstitial("ad7.html", AdErrorPolicy::Closing);
    if (auto* button = namedChild(clip(), "cmwind2_btn")) {
        closeClick_ = button->onClick([this](const clip::PointerEvent&) { Click2_cmw(); });
    }
}

void FailedScreen::adoff() {
    swv_.closeAdView();
    cm1_.closeAdView();
}

void FailedScreen::disarm() {
    menuClick_.reset();
    retryClick_.reset();
}

void FailedScreen::menuBtnClick() {
    if (auto* button = namedChild(clip(), "menuBtn")) pressWithClick(context_, *button);
    disarm();
    adoff();
    if (root_) root_->gotoLabel("colection");
}

void FailedScreen::retryBtnClick() {
    if (auto* button = namedChild(clip(), "retryBtn")) pressWithClick(context_, *button);
    disarm();
    adoff();
    if (!root_) return;
    int flag = root_->flag;
    root_->gotoLabel(flag >= 1 && flag <= 40 ? AppRoot::gameLabel(flag) : "colection");
}

void FailedScreen::Click2_cmw() {
    if (auto* button = namedChild(clip(), "cmwind2_btn")) pressWithClick(context_, *button);
    cm2_.closeAdView();
    closeClick_.reset();
    if (root_) root_->cmw = false;
    clip().gotoAndStop(2);
}

}  // namespace game
