// SPDX-License-Identifier: MIT
#include "game/screens/stage_select_page.hpp"

#include <algorithm>
#include <string>

#include "game/audio/press_convention.hpp"
#include "game/audio/sounds.hpp"
#include "game/save/save_record.hpp"

namespace game {

int firstStageOf(const std::optional<std::string>& text) {
    auto n = text ? parseWhole(*text) : std::nullopt;
    return n && *n == kSecondPageStart ? kSecondPageStart : kFirstPageStart;
}

StageSelectPage::StageSelectPage(clip::Clip& clip, Context& context)
    : clip::Controller(clip), StageSelectPageParts(clip), context_(context), swv_(context) {
    auto text = clip.prop("firstStage");
    auto n = text ? parseWhole(*text) : std::nullopt;
    if (!n || (*n != kFirstPageStart && *n != kSecondPageStart)) {
        reportContentError(clip, "prop 'firstStage' must be " + std::to_string(kFirstPageStart) +
                                     " or " + std::to_string(kSecondPageStart) + ", got '" +
                                     text.value_or("") + "'; showing stages " +
                                     std::to_string(kFirstPageStart) + " to " +
                                     std::to_string(kFirstPageStart + kStagesPerPage - 1));
    }
    clip.setFrameAction(1, [this] { enter(); });
}

bool StageSelectPage::unlocked(int stage) const {
    int i = stage - firstStage();
    return i >= 0 && i < kStagesPerPage && stageClicks_[static_cast<std::size_t>(i)].active();
}

const Part<PressButton>& StageSelectPage::turnBtn() const {
    return firstStage() == kFirstPageStart ? rightBtn : leftBtn;
}

void StageSelectPage::enter() {
    clip().stop();
    swv_.openBanner(AdErrorPolicy::Ignoring);
    auto record = SaveRecord::open(context_);
    for (int i = 0; i < kStagesPerPage; ++i) {
        const int n = firstStage() + i;
        clip::Clip* button = stages.at(i).get();
        if (!button) continue;
        // Best stars from a broken record are kept to the five looks of a button.
        int stars = std::clamp(record.readInt(stageStarsKey(n)), 0, kMaxStars);
        bool open = n == 1 || record.readInt(stageKey(n - 1)) == 1;
        if (!open) {
            button->gotoAndStop(1);
            continue;
        }
        button->gotoAndStop(2 + stars);
        stageClicks_[static_cast<std::size_t>(i)] =
            button->onClick([this, n](const clip::PointerEvent&) { stBtnClick(n); });
    }
    if (titleBtn) {
        titleClick_ =
            titleBtn.clip()->onClick([this](const clip::PointerEvent&) { titleBtnClick(); });
    }
    if (const auto& turn = turnBtn()) {
        turnClick_ = turn.clip()->onClick([this](const clip::PointerEvent&) { turnBtnClick(); });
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
    if (root) root->gotoLabel(AppRoot::gameLabel(stage));
}

void StageSelectPage::leaveTo(const Part<PressButton>& button, std::string_view label) {
    if (button) pressWithClick(context_, *button);
    adOff();
    if (root) root->gotoLabel(label);
}

void StageSelectPage::titleBtnClick() {
    leaveTo(titleBtn, "title");
}

void StageSelectPage::turnBtnClick() {
    leaveTo(turnBtn(), firstStage() == kFirstPageStart ? "colection2" : "colection");
}

}  // namespace game
