// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/ads/ad_web_view.hpp"
#include "game/context.hpp"

namespace game {

class AppRoot;

/// The exit dialog `end` on `AppRoot`: at rest on frame 1, open on frame 2 with a panel, an
/// exit button that ends the app and a cancel button. Created once with the first title
/// entry and kept through every screen change. Opened by the back key (AppRoot::func).
/// Event thread.
class ExitDialog : public clip::Controller {
public:
    ExitDialog(clip::Clip& clip, Context& context);

    /// `end_btn1`: ends the app at once, with no press animation and no click.
    void Click_end();
    /// `can_btn1`: closes the panel and returns the dialog to rest.
    void Click_can();
    /// Closes the panel if it is open.
    void adoff();

    [[nodiscard]] bool atRest() const { return clip().currentFrame() == 1; }
    [[nodiscard]] const AdWebView& cm1() const { return cm1_; }

private:
    void rest();
    void open();
    void disarm();

    Context& context_;
    AppRoot* parentObject_ = nullptr;
    AdWebView cm1_;
    base::Subscription endClick_, canClick_;
};

}  // namespace game
