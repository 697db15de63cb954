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

struct ExitDialogParts : PartSet {
    using PartSet::PartSet;
    Up<AppRoot, 1> root{*this};
    /// The card: the ad views of the screen beneath that it overlaps are hidden while open.
    Part<clip::Clip> card{*this, "card", {2}};
    /// The exit button has no press animation: any clip.
    Part<clip::Clip> end_btn1{*this, "end_btn1", {2}};
    Part<PressButton> can_btn1{*this, "can_btn1", {2}};
};

/// The exit dialog `end` on `AppRoot`: at rest on frame 1, open on frame 2 with a panel, an
/// exit button that ends the app and a cancel button. Created once with the first title
/// entry and kept through every screen change. Opened by the back key (AppRoot::func).
/// While open it covers its card: the other ad views there show nowhere until cancel.
/// Event thread.
class ExitDialog : public clip::Controller, public ExitDialogParts {
public:
    ExitDialog(clip::Clip& clip, Context& context);

    /// `end_btn1`: ends the app at once, with no press animation and no click.
    void Click_end();
    /// `can_btn1`: closes the panel and returns the dialog to rest.
    void Click_can();
    /// Closes the panel if it is open.
    void adoff();
    void exit() override;

    [[nodiscard]] const AdWebView& cm1() const { return cm1_; }

private:
    void rest();
    void open();
    void disarm();

    Context& context_;
    AdWebView cm1_;
    base::Subscription endClick_, canClick_;
};

}  // namespace game
