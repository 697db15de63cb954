// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/ads/ad_web_view.hpp"
#include "game/context.hpp"
#include "game/share/share_links.hpp"

namespace game {

class AppRoot;

/// The title screen under "title": start, share the highest cleared level, the store page,
/// the sound switch and the privacy-policy button, under a bottom banner. Frame 1 shows for
/// one tick with nothing armed; frame 2 sets everything up. Bound to its clip; event thread.
class TitleScreen : public clip::Controller {
public:
    TitleScreen(clip::Clip& clip, Context& context);

    void startBtnClick();
    void twittBtnClick();
    void lineBtnClick();
    void Web_link();
    void myuBtnClick();

    /// The stored `best` as read on entry.
    [[nodiscard]] int lvbest() const { return lvbest_; }
    /// The stored `soundd` as last read (true: sound off).
    [[nodiscard]] bool sound() const { return sound_; }
    /// The bottom banner.
    [[nodiscard]] const AdWebView& swv() const { return swv_; }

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
