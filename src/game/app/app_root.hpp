// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/context.hpp"
#include "game/parts.hpp"

namespace game {

class ExitDialog;
class LaunchAdWindow;

/// The parts of AppRoot: the exit dialog and the launch ad window, both from the title on.
struct AppRootParts : PartSet {
    using PartSet::PartSet;
    Part<ExitDialog> end{*this, "end", {kTitleFrame}};
    Part<LaunchAdWindow> cm{*this, "cm", {kTitleFrame}};
    /// The frame of the "title" label in the game's content.
    static constexpr int kTitleFrame = 11;
};

/// The outermost clip: one screen per labelled frame, the run state that screens
/// share, and the children `cm` (launch ad window) and `end` (exit dialog).
class AppRoot : public clip::Controller, public AppRootParts {
public:
    AppRoot(clip::Clip& clip, Context& context);

    // Run state, read and written directly by the screens. Memory only.
    int flag = 0;              ///< stage of the run that ended last
    int hitw = 0;              ///< failures since the title or the last failure interstitial
    bool cmw = false;          ///< an ad window or dialog covers the screen
    int result_score = 0;      ///< stars of the last clear
    std::string result_stage;  ///< stage text of the last clear ("１" for stage 1)

    /// The one navigation: replaces the screen by the label's and stops there. Every entry
    /// makes the screen afresh, the label already shown included: the old screen's clips
    /// leave, then the new screen's run their first frame. A label outside the 45 changes
    /// nothing and returns false.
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
