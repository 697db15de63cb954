// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/ads/ad_web_view.hpp"
#include "game/context.hpp"
#include "game/parts.hpp"
#include "game/play/press_button.hpp"

namespace game {

class GameScreen;

struct PauseWindowParts : PartSet {
    using PartSet::PartSet;
    Up<GameScreen, 1> screen{*this};
    Part<PressButton> can_btn1{*this, "can_btn1", {2}};
};

/// The game screen's pause window `pausew`: at rest on frame 1; open on frame 2 with a
/// bottom banner, a panel and the resume button `can_btn1`. The screen pauses the run before
/// it opens the window; resume closes the ads and resumes the run through the screen. When
/// the screen is left with the window open, the window's ads close as it goes (exit).
/// Event thread.
class PauseWindow : public clip::Controller, public PauseWindowParts {
public:
    PauseWindow(clip::Clip& clip, Context& context);
    /// The screen is going with the window open: the ads close, the run is not resumed.
    void exit() override;

    /// The resume button.
    void Click_can();
    /// Closes whichever of the banner and the panel is still open.
    void adoff();

    [[nodiscard]] bool open() const { return clip().currentFrame() == 2; }
    [[nodiscard]] const AdWebView& swv() const { return swv_; }
    [[nodiscard]] const AdWebView& cm1() const { return cm1_; }

private:
    void rest();
    void show();

    Context& context_;
    AdWebView swv_;
    AdWebView cm1_;
    base::Subscription resumeClick_;
};

}  // namespace game
