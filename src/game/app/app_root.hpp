// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/context.hpp"

namespace game {

/// The outermost clip: one screen per labelled frame, the run state that screens
/// share, and the children `cm` (launch ad window) and `end` (exit dialog).
class AppRoot : public clip::Controller {
public:
    AppRoot(clip::Clip& clip, Context& context);

    // Run state, read and written directly by the screens. Memory only.
    int flag = 0;              ///< stage of the run that ended last
    int hitw = 0;              ///< failures since the title or the last failure interstitial
    bool cmw = false;          ///< an ad window or dialog covers the screen
    int result_score = 0;      ///< stars of the last clear
    std::string result_stage;  ///< stage text of the last clear ("１" for stage 1)

    /// The one navigation: replaces the screen by the label's and stops there.
    /// A label outside the 45 leaves the current screen and returns false.
    bool gotoLabel(std::string_view label);

    /// Whether `label` is one of the 45 screen labels.
    [[nodiscard]] static bool isScreenLabel(std::string_view label);
    /// "game" followed by N.
    [[nodiscard]] static std::string gameLabel(int stage);

    [[nodiscard]] Context& context() const { return context_; }

private:
    void titleEntry();
    void func(platform::KeyEvent& event);

    Context& context_;
    base::Subscription backKey_;  ///< `func`, registered at the first title entry, never removed
};

}  // namespace game
