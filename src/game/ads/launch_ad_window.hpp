// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/ads/ad_web_view.hpp"
#include "game/context.hpp"

namespace game {

class AppRoot;

/// The launch ad window `cm` over the title: created afresh at each title entry with the
/// interstitial "cm1.html" (frame 1, covering the screen) until its close button hides it
/// (frame 2). Event thread.
class LaunchAdWindow : public clip::Controller {
public:
    LaunchAdWindow(clip::Clip& clip, Context& context);

    /// The close button `cmwind_btn`.
    void Click_cmw();
    [[nodiscard]] const AdWebView& cm1() const { return cm1_; }

private:
    void open();
    void closed();

    Context& context_;
    AppRoot* root_ = nullptr;
    AdWebView cm1_;
    base::Subscription closeClick_;
};

}  // namespace game
