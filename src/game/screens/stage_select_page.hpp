// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>
#include <string>

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/ads/ad_web_view.hpp"
#include "game/app/app_root.hpp"
#include "game/context.hpp"
#include "game/parts.hpp"
#include "game/play/press_button.hpp"
#include "game/rules.hpp"

namespace game {

/// A page's first stage from its prop "firstStage": 1 or 21; anything else reads as 1.
[[nodiscard]] int firstStageOf(const std::optional<std::string>& propText);

struct StageSelectPageParts : PartSet {
    using PartSet::PartSet;
    Up<AppRoot, 1> root{*this};
    /// `stage1`..`stage20` on page 1, `stage21`..`stage40` on page 2.
    NumberedParts<clip::Clip> stages{*this, "stage", "firstStage", kStagesPerPage, &firstStageOf};
    Part<PressButton> titleBtn{*this, "titleBtn", {1}};
    /// The page-turn button: `rightBtn` on page 1, `leftBtn` on page 2.
    Part<PressButton> rightBtn{*this, "rightBtn", {}};
    Part<PressButton> leftBtn{*this, "leftBtn", {}};
};

/// One stage-select page of twenty stage buttons, parameterised by its first stage (prop
/// "firstStage": 1 under "colection", 21 under "colection2"). Each entry reads the record
/// afresh and shows every stage locked or with its best stars. Event thread.
class StageSelectPage : public clip::Controller, public StageSelectPageParts {
public:
    StageSelectPage(clip::Clip& clip, Context& context);

    [[nodiscard]] int firstStage() const { return stages.first(); }
    /// Whether stage N's button reacts (N on this page).
    [[nodiscard]] bool unlocked(int stage) const;
    [[nodiscard]] const AdWebView& swv() const { return swv_; }

    void stBtnClick(int stage);
    void titleBtnClick();
    /// The page-turn button: `rightBtn` on page 1, `leftBtn` on page 2.
    void turnBtnClick();
    /// Removes the buttons' click handlers and closes the banner.
    void adOff();
    /// Leaves: the banner closes as the page goes.
    void exit() override { swv_.closeAdView(); }

private:
    void enter();
    void leaveTo(const Part<PressButton>& button, std::string_view label);
    [[nodiscard]] const Part<PressButton>& turnBtn() const;

    Context& context_;
    AdWebView swv_;
    std::array<base::Subscription, kStagesPerPage> stageClicks_;
    base::Subscription titleClick_, turnClick_;
};

}  // namespace game
