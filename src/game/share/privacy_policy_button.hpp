// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/context.hpp"
#include "game/share/share_links.hpp"

namespace game {

/// A self-contained button that opens the privacy-policy page on the press itself, with no
/// click sound. "off" (frame 1) arms the press; "on" (frame 2) arms release and roll-out.
/// Each handler disarms itself; only the frame actions arm. Event thread.
class PrivacyPolicyButton : public clip::Controller {
public:
    PrivacyPolicyButton(clip::Clip& clip, Context& context);

    void MouseDownFunc();
    void MouseUpFunc();
    void MouseRollOutFunc();

    [[nodiscard]] bool pressArmed() const { return press_.active(); }
    [[nodiscard]] bool releaseArmed() const { return release_.active(); }
    [[nodiscard]] bool rollOutArmed() const { return rollOut_.active(); }

private:
    void atOff();
    void atOn();
    /// Opens the privacy-policy page.
    void seni();

    ShareLinks links_;
    base::Subscription press_, release_, rollOut_;
};

}  // namespace game
