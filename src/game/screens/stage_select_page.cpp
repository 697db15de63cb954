// SPDX-License-Identifier: MIT
#include "game/screens/stage_select_page.hpp"

#include <algorithm>
#include <string>

#include "game/app/app_root.hpp"
#include "game/app/clip_links.hpp"
#include "game/audio/press_convention.hpp"
#include "game/audio/sounds.hpp"
#include "game/save/save_record.hpp"

namespace game {

StageSelectPage::StageSelectPage(clip::Clip& clip, Context& context, int firstStage)
    : clip::Controller(clip), context_(context), firstStage_(firstStage), swv_(context) {
    clip.setFrameAction(1, [this] { enter(); });
}

bool StageSelectPage::unlocked(int stage) const {
    int i = stage - firstStage_;
    return i >= 0 && i < kStagesPerPage && stageClicks_[static_cast<std::size_t>(i)].active();
}

void StageSelectPage::enter() {
    clip().stop();
    swv_.openBanner(AdErrorPolicy::Ignoring);
    auto record = SaveRecord::open(context_);
    for (int i = 0; i < kStagesPerPage; ++i) {
        int n = firstStage_ + i;
        auto* button = namedChild(clip(), "stage" + std::to_string(n));
        if (!button) continue;
        // Best stars from a broken record are kept to the five looks of a button.
        int stars = std::clamp(record.readInt(stageStarsKey(n)), 0, 3);
        bool open = n == 1 || record.readInt(stageKey(n - 1)) == 1;
        if (!open) {
            button->gotoAndStop(1);
            continue;
        }
        button->gotoAndStop(2 + stars);
        stageClicks_[static_cast<std::size_t>(i)] =
            button->onClick([this, n](const clip::PointerEvent&) { stBtnClick(n); });
    }
    if (auto* button = namedChild(clip(), "titleBtn")) {
        titleClick_ = button->onClick([this](const clip::PointerEvent&) { titleBtnClick(); });
    }
    if (auto* button = namedChild(clip(), firstStage_ == 1 ? "rightBtn" : "leftBtn")) {
        turnClick_ = button->onClick([this](const clip::PointerEvent&) { turnBtnClick(); });
    }
}

void StageSelectPage::adOff() {
    for (auto& click : stageClicks_) click.reset();
    titleClick_.reset();
    turnClick_.reset();
    swv_.closeAdView();
}

void StageSelectPage::stBtnClick(int stage) {
    // Stage buttons have no press animation: only the click.
    playClickSound(context_);
    adOff();
    if (auto* root = parentRoot(clip())) root->gotoLabel(AppRoot::gameLabel(stage));
}

void StageSelectPage::leaveTo(const char* buttonName, std::string_view label) {
    if (auto* button = namedChild(clip(), buttonName)) pressWithClick(context_, *button);
    adOff();
    if (auto* root = parentRoot(clip())) root->gotoLabel(label);
}

void StageSelectPage::titleBtnClick() {
    leaveTo("titleBtn", "title");
}

void StageSelectPage::turnBtnClick() {
    if (firstStage_ == 1) {
        leaveTo("rightBtn", "colection2");
    } else {
        leaveTo("leftBtn", "colection");
    }
}

}  // namespace game
