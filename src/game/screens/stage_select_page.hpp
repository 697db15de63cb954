// SPDX-License-Identifier: MIT
#pragma once

#include <array>

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/ads/ad_web_view.hpp"
#include "game/context.hpp"

namespace game {

/// One stage-select page of twenty stage buttons, parameterised by its first stage (prop
/// "firstStage": 1 under "colection", 21 under "colection2"). Each entry reads the record
/// afresh and shows every stage locked or with its best stars. Event thread.
class StageSelectPage : public clip::Controller {
public:
    static constexpr int kStagesPerPage = 20;

    StageSelectPage(clip::Clip& clip, Context& context, int firstStage);

    [[nodiscard]] int firstStage() const { return firstStage_; }
    /// Whether stage N's button reacts (N on this page).
    [[nodiscard]] bool unlocked(int stage) const;
    [[nodiscard]] const AdWebView& swv() const { return swv_; }

    void stBtnClick(int stage);
    void titleBtnClick();
    /// The page-turn button: `rightBtn` on page 1, `leftBtn` on page 2.
    void turnBtnClick();
    /// Removes the buttons' click handlers and closes the banner.
    void adOff();

private:
    void enter();
    void leaveTo(const char* buttonName, std::string_view label);

    Context& context_;
    int firstStage_;
    AdWebView swv_;
    std::array<base::Subscription, kStagesPerPage> stageClicks_;
    base::Subscription titleClick_, turnClick_;
};

}  // namespace game
