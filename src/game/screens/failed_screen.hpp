// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/ads/ad_web_view.hpp"
#include "game/context.hpp"

namespace game {

class AppRoot;

/// The failed screen under "failed": counts the failure and on every third one since the
/// title first shows the interstitial window (frame 3); then retry and menu under a banner
/// and a panel (frame 2). Event thread.
class FailedScreen : public clip::Controller {
public:
    /// Failures since the title that bring the interstitial.
    static constexpr int kFailuresPerInterstitial = 3;

    FailedScreen(clip::Clip& clip, Context& context);

    void menuBtnClick();
    void retryBtnClick();
    /// The interstitial window's close button.
    void Click2_cmw();
    /// Closes whichever of the banner and the panel is still open.
    void adoff();

    [[nodiscard]] const AdWebView& swv() const { return swv_; }
    [[nodiscard]] const AdWebView& cm1() const { return cm1_; }
    [[nodiscard]] const AdWebView& cm2() const { return cm2_; }

private:
    void countFailure();
    void showScreen();
    void showInterstitial();
    void disarm();

    Context& context_;
    AppRoot* root_ = nullptr;
    AdWebView swv_;
    AdWebView cm1_;
    AdWebView cm2_;
    base::Subscription menuClick_, retryClick_, closeClick_;
};

}  // namespace game
