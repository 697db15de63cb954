// SPDX-License-Identifier: MIT
#include "game/screens/title_screen.hpp"

#include <algorithm>
#include <string>

#include "game/audio/press_convention.hpp"
#include "game/audio/sound_switch.hpp"
#include "game/audio/sounds.hpp"
#include "game/rules.hpp"
#include "game/save/save_record.hpp"
#include "game/share/privacy_policy_button.hpp"

namespace game {

TitleScreen::TitleScreen(clip::Clip& clip, Context& context)
    : clip::Controller(clip),
      TitleScreenParts(clip),
      context_(context),
      links_(context),
      swv_(context) {
    // Frame 1 has no action: the title shows it for one tick and plays on to frame 2.
    clip.setFrameAction(2, [this] { setUp(); });
}

void TitleScreen::setUp() {
    swv_.openBanner(AdErrorPolicy::Ignoring);
    clip().stop();
    auto record = SaveRecord::open(context_);
    // A broken record can hold anything; the share message names a level 0 to 40.
    lvbest_ = std::clamp(record.readInt(savekeys::kBest), 0, kStageCount);

    auto arm = [this](const Part<PressButton>& button, base::Subscription& sub,
                      void (TitleScreen::*click)()) {
        if (button) {
            sub = button.clip()->onClick(
                [this, click](const clip::PointerEvent&) { (this->*click)(); });
        }
    };
    arm(twittBtn, twittClick_, &TitleScreen::twittBtnClick);
    arm(lineBtn, lineClick_, &TitleScreen::lineBtnClick);
    arm(startBtn, startClick_, &TitleScreen::startBtnClick);

    sound_ = record.readFlag(savekeys::kSound);
    if (myuBtn) myuBtn.clip()->gotoAndStop(sound_ ? 2 : 1);
    if (myuBtn) {
        myuClick_ = myuBtn.clip()->onClick([this](const clip::PointerEvent&) { myuBtnClick(); });
    }
    arm(web_btn1, webClick_, &TitleScreen::Web_link);
}

void TitleScreen::startBtnClick() {
    if (startBtn) pressWithClick(context_, *startBtn);
    swv_.closeAdView();
    startClick_.reset();
    lineClick_.reset();
    twittClick_.reset();
    myuClick_.reset();
    webClick_.reset();
    if (root) root->gotoLabel("colection");
}

void TitleScreen::share(ShareTarget target) {
    links_.openLink(links_.shareUrl(target, ShareKind::Title, std::to_string(lvbest_)));
}

void TitleScreen::twittBtnClick() {
    if (twittBtn) pressWithClick(context_, *twittBtn);
    share(ShareTarget::Twitter);
}

void TitleScreen::lineBtnClick() {
    if (lineBtn) pressWithClick(context_, *lineBtn);
    share(ShareTarget::Line);
}

void TitleScreen::Web_link() {
    if (web_btn1) pressWithClick(context_, *web_btn1);
    links_.openLink(links_.sitePageUrl(SitePage::Store));
}

void TitleScreen::myuBtnClick() {
    // The switch has no press animation; its click plays at the volume still in force.
    playClickSound(context_);
    auto record = SaveRecord::open(context_);
    bool off = record.toggleSound();
    sound_ = !off;  // the setting as read before the flip
    if (myuBtn) myuBtn.clip()->gotoAndStop(off ? 2 : 1);
}

}  // namespace game
