// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/ads/ad_web_view.hpp"
#include "game/app/app_root.hpp"
#include "game/context.hpp"
#include "game/parts.hpp"
#include "game/play/press_button.hpp"
#include "game/share/share_links.hpp"

namespace game {

class PrivacyPolicyButton;
class SoundSwitch;

struct TitleScreenParts : PartSet {
    using PartSet::PartSet;
    Up<AppRoot, 1> root{*this};
    Part<PressButton> startBtn{*this, "startBtn", {2}};
    Part<PressButton> twittBtn{*this, "twittBtn", {2}};
    Part<PressButton> lineBtn{*this, "lineBtn", {2}};
    Part<PressButton> web_btn1{*this, "web_btn1", {2}};
    Part<SoundSwitch> myuBtn{*this, "myuBtn", {2}};
    Part<PrivacyPolicyButton> pBtn{*this, "pBtn", {2}};
};

/// The title screen under "title": start, share the highest cleared level, the store page,
/// the sound switch and the privacy-policy button, under a bottom banner. Frame 1 shows for
/// one tick with nothing armed; frame 2 sets everything up. Bound to its clip; event thread.
class TitleScreen : public clip::Controller, public TitleScreenParts {
public:
    TitleScreen(clip::Clip& clip, Context& context);

    void startBtnClick();
    void twittBtnClick();
    void lineBtnClick();
    void Web_link();
    void myuBtnClick();

    /// The stored `soundd` as last read (true: sound off).
    [[nodiscard]] bool sound() const { return sound_; }
    /// The bottom banner.
    [[nodiscard]] const AdWebView& swv() const { return swv_; }
    /// Leaves: the banner closes as the title goes.
    void exit() override { swv_.closeAdView(); }

private:
    void setUp();
    void share(ShareTarget target);

    Context& context_;
    ShareLinks links_;
    AdWebView swv_;
    int lvbest_ = 0;
    bool sound_ = false;
    base::Subscription startClick_, twittClick_, lineClick_, webClick_, myuClick_;
};

}  // namespace game
