// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/context.hpp"
#include "game/parts.hpp"
#include "game/share/share_links.hpp"

namespace game {

struct PrivacyPolicyButtonParts : PartSet {
    using PartSet::PartSet;
    /// The area the press lands on.
    Part<clip::Clip> hMc{*this, "hMc", {1}};
};

/// A self-contained button that opens the privacy-policy page on the press itself, with no
/// click sound. "off" (frame 1) arms the press; "on" (frame 2) arms release and roll-out.
/// Each handler disarms itself; only the frame actions arm. Event thread.
class PrivacyPolicyButton : public clip::Controller, public PrivacyPolicyButtonParts {
public:
    PrivacyPolicyButton(clip::Clip& clip, Context& context);

    void MouseDownFunc();
    void MouseUpFunc();
    void MouseRollOutFunc();

private:
    void atOff();
    void atOn();
    /// Opens the privacy-policy page.
    void seni();

    ShareLinks links_;
    base::Subscription press_, release_, rollOut_;
};

}  // namespace game
