// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/ads/ad_web_view.hpp"
#include "game/context.hpp"

namespace game {

class GameScreen;

/// The game screen's pause window `pausew`: at rest on frame 1; open on frame 2 with a
/// bottom banner, a panel and the resume button `can_btn1`. The screen pauses the run before
/// it opens the window; resume closes the ads and resumes the run through the screen. When
/// the screen is left with the window open, the window's ads close as it goes (destructor).
/// Event thread.
class PauseWindow : public clip::Controller {
public:
    PauseWindow(clip::Clip& clip, Context& context);
    ~PauseWindow() override;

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
    GameScreen* parentObject_ = nullptr;
    AdWebView swv_;
    AdWebView cm1_;
    base::Subscription resumeClick_;
};

}  // namespace game
