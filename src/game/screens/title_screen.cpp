// SPDX-License-Identifier: MIT
#include "game/screens/title_screen.hpp"

#include <algorithm>
#include <string>

#include "game/app/app_root.hpp"
#include "game/app/clip_links.hpp"
#include "game/audio/press_convention.hpp"
#include "game/audio/sounds.hpp"
#include "game/save/save_record.hpp"

namespace game {

namespace {

constexpr int kStages = 40;

}  // namespace

TitleScreen::TitleScreen(clip::Clip& clip, Context& context)
    : clip::Controller(clip), context_(context), links_(context), swv_(context) {
    // Frame 1 has no action: the title shows it for one tick and plays on to frame 2.
    clip.setFrameAction(2, [this] { setUp(); });
}

void TitleScreen::setUp() {
    swv_.openBanner(AdErrorPolicy::Ignoring);
    clip().stop();
    auto record = SaveRecord::open(context_);
    // A broken record can hold anything; the share message names a level 0 to 40.
    lvbest_ = std::clamp(record.readInt(savekeys::kBest), 0, kStages);

    auto arm = [this](std::string_view name, base::Subscription& sub,
                      void (TitleScreen::*click)()) {
        if (auto* button = namedChild(clip(), name)) {
            sub = button->onClick([this, click](const clip::PointerEvent&) { (this->*click)(); });
        }
    };
    arm("twittBtn", twittClick_, &TitleScreen::twittBtnClick);
    arm("lineBtn", lineClick_, &TitleScreen::lineBtnClick);
    arm("startBtn", startClick_, &TitleScreen::startBtnClick);

    sound_ = record.readFlag(savekeys::kSound);
    if (auto* myu = namedChild(clip(), "myuBtn")) myu->gotoAndStop(sound_ ? 2 : 1);

    arm("myuBtn", myuClick_, &TitleScreen::myuBtnClick);
    arm("web_btn1", webClick_, &TitleScreen::Web_link);
}

void TitleScreen::startBtnClick() {
    if (auto* button = namedChild(clip(), "startBtn")) pressWithClick(context_, *button);
    swv_.closeAdView();
    startClick_.reset();
    lineClick_.reset();
    twittClick_.reset();
    myuClick_.reset();
    webClick_.reset();
    if (auto* root = parentRoot(clip())) root->gotoLabel("colection");
}

void TitleScreen::share(ShareTarget target) {
    links_.openLink(links_.shareUrl(target, ShareKind::Title, std::to_string(lvbest_)));
}

void TitleScreen::twittBtnClick() {
    if (auto* button = namedChild(clip(), "twittBtn")) pressWithClick(context_, *button);
    share(ShareTarget::Twitter);
}

void TitleScreen::lineBtnClick() {
    if (auto* button = namedChild(clip(), "lineBtn")) pressWithClick(context_, *button);
    share(ShareTarget::Line);
}

void TitleScreen::Web_link() {
    if (auto* button = namedChild(clip(), "web_btn1")) pressWithClick(context_, *button);
    links_.openLink(links_.sitePageUrl(SitePage::Store));
}

void TitleScreen::myuBtnClick() {
    // The switch has no press animation; its click plays at the volume still in force.
    playClickSound(context_);
    auto record = SaveRecord::open(context_);
    bool off = record.toggleSound();
    sound_ = !off;  // the setting as read before the flip
    if (auto* myu = namedChild(clip(), "myuBtn")) myu->gotoAndStop(off ? 2 : 1);
}

}  // namespace game
