// SPDX-License-Identifier: MIT
#include "game/screens/result_screen.hpp"

#include <algorithm>

#include "game/audio/press_convention.hpp"
#include "game/rules.hpp"

namespace game {

ResultScreen::ResultScreen(clip::Clip& clip, Context& context)
    : clip::Controller(clip),
      ResultScreenParts(clip),
      context_(context),
      links_(context),
      swv_(context),
      cm1_(context) {
    clip.setFrameAction(1, [this] { enter(); });
}

std::string ResultScreen::nextLabel(int flag) {
    if (flag >= kStageCount) return "colection2";
    if (flag < 1) return "colection";  // no run has ended: nothing to follow
    return AppRoot::gameLabel(flag + 1);
}

void ResultScreen::enter() {
    clip().stop();
    swv_.openBanner(AdErrorPolicy::Closing);
    cm1_.openPanel(330);
    if (root) {
        score_ = root->result_score;
        st_ = root->result_stage;
    }
    if (star) star->gotoAndStop(std::clamp(score_, 0, kMaxStars) + 1);
    // The stage just cleared, for the layout's "STAGE {stage}"; nothing else reads it.
    if (root && isStage(root->flag)) clip().setProp("stage", std::to_string(root->flag));

    auto arm = [this](const Part<PressButton>& button, base::Subscription& sub,
                      void (ResultScreen::*click)()) {
        if (button) {
            sub = button.clip()->onClick(
                [this, click](const clip::PointerEvent&) { (this->*click)(); });
        }
    };
    arm(twittBtn, twittClick_, &ResultScreen::twittBtnClick);
    arm(lineBtn, lineClick_, &ResultScreen::lineBtnClick);
    arm(nextBtn, nextClick_, &ResultScreen::nextBtnClick);
    arm(menuBtn, menuClick_, &ResultScreen::menuBtnClick);
    arm(retryBtn, retryClick_, &ResultScreen::retryBtnClick);
}

void ResultScreen::adoff() {
    swv_.closeAdView();
    cm1_.closeAdView();
}

void ResultScreen::Reset() {
    menuClick_.reset();
    nextClick_.reset();
    retryClick_.reset();
    lineClick_.reset();
    twittClick_.reset();
    adoff();
}

void ResultScreen::leave(const Part<PressButton>& button, const std::string& label) {
    if (button) pressWithClick(context_, *button);
    Reset();
    if (root) root->gotoLabel(label);
}

void ResultScreen::nextBtnClick() {
    leave(nextBtn, nextLabel(root ? root->flag : 0));
}

void ResultScreen::retryBtnClick() {
    int flag = root ? root->flag : 0;
    leave(retryBtn, isStage(flag) ? AppRoot::gameLabel(flag) : "colection");
}

void ResultScreen::menuBtnClick() {
    leave(menuBtn, "colection");
}

void ResultScreen::share(const Part<PressButton>& button, ShareTarget target) {
    if (button) pressWithClick(context_, *button);
    links_.openLink(links_.shareUrl(target, ShareKind::Result, st_));
}

void ResultScreen::twittBtnClick() {
    share(twittBtn, ShareTarget::Twitter);
}
void ResultScreen::lineBtnClick() {
    share(lineBtn, ShareTarget::Line);
}

}  // namespace game
