// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/ads/ad_web_view.hpp"
#include "game/app/app_root.hpp"
#include "game/context.hpp"
#include "game/parts.hpp"
#include "game/play/press_button.hpp"
#include "game/rules.hpp"

namespace game {

struct FailedScreenParts : PartSet {
    using PartSet::PartSet;
    Up<AppRoot, 1> root{*this};
    Part<PressButton> menuBtn{*this, "menuBtn", {2}};
    Part<PressButton> retryBtn{*this, "retryBtn", {2}};
    /// The interstitial window's close button.
    Part<PressButton> cmwind2_btn{*this, "cmwind2_btn", {3}};
};

/// The failed screen under "failed": counts the failure and on every third one since the
/// title first shows the interstitial window (frame 3); then retry and menu under a banner
/// and a panel (frame 2). Event thread.
class FailedScreen : public clip::Controller, public FailedScreenParts {
public:
    FailedScreen(clip::Clip& clip, Context& context);

    void menuBtnClick();
    void retryBtnClick();
    /// The interstitial window's close button.
    void Click2_cmw();
    /// Closes whichever of the banner and the panel is still open.
    void adoff();
    /// Leaves: every ad closes as the screen goes.
    void exit() override;

    [[nodiscard]] const AdWebView& swv() const { return swv_; }
    [[nodiscard]] const AdWebView& cm1() const { return cm1_; }

private:
    void countFailure();
    void showScreen();
    void showInterstitial();
    void disarm();

    Context& context_;
    AdWebView swv_;
    AdWebView cm1_;
    AdWebView cm2_;
    base::Subscription menuClick_, retryClick_, closeClick_;
};

}  // namespace game
