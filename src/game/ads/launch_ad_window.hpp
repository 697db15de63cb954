// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/ads/ad_web_view.hpp"
#include "game/app/app_root.hpp"
#include "game/context.hpp"
#include "game/parts.hpp"
#include "game/play/press_button.hpp"

namespace game {

struct LaunchAdWindowParts : PartSet {
    using PartSet::PartSet;
    Up<AppRoot, 1> root{*this};
    Part<PressButton> cmwind_btn{*this, "cmwind_btn", {1}};
};

/// The launch ad window `cm` over the title: created afresh at each title entry with the
/// interstitial "cm1.html" (frame 1, covering the screen) until its close button hides it
/// (frame 2). Event thread.
class LaunchAdWindow : public clip::Controller, public LaunchAdWindowParts {
public:
    LaunchAdWindow(clip::Clip& clip, Context& context);

    /// The close button `cmwind_btn`.
    void Click_cmw();
    [[nodiscard]] const AdWebView& cm1() const { return cm1_; }
    /// Leaves with the title: the interstitial closes as the window goes.
    void exit() override { cm1_.closeAdView(); }

private:
    void open();
    void closed();

    Context& context_;
    AdWebView cm1_;
    base::Subscription closeClick_;
};

}  // namespace game
