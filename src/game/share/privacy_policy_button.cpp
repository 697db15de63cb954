// SPDX-License-Identifier: MIT
#include "game/share/privacy_policy_button.hpp"

namespace game {

PrivacyPolicyButton::PrivacyPolicyButton(clip::Clip& clip, Context& context)
    : clip::Controller(clip), PrivacyPolicyButtonParts(clip), links_(context) {
    int off = clip.def().frameOf("off").value_or(1);
    int on = clip.def().frameOf("on").value_or(2);
    clip.setFrameAction(off, [this] { atOff(); });
    clip.setFrameAction(on, [this] { atOn(); });
}

void PrivacyPolicyButton::atOff() {
    clip().stop();
    // Arming what is already armed leaves it armed once.
    if (!press_) {
        press_ = clip().onPress([this](const clip::PointerEvent&) { MouseDownFunc(); });
    }
}

void PrivacyPolicyButton::atOn() {
    clip().stop();
    if (!release_) {
        release_ = clip().onRelease([this](const clip::PointerEvent&) { MouseUpFunc(); });
    }
    if (!rollOut_) {
        rollOut_ = clip().onRollOut([this](const clip::PointerEvent&) { MouseRollOutFunc(); });
    }
}

void PrivacyPolicyButton::seni() {
    links_.openLink(links_.sitePageUrl(SitePage::PrivacyPolicy));
}

void PrivacyPolicyButton::MouseDownFunc() {
    press_.reset();
    seni();
    clip().gotoAndStop("on");
}

void PrivacyPolicyButton::MouseUpFunc() {
    release_.reset();
    clip().gotoAndStop("off");
}

void PrivacyPolicyButton::MouseRollOutFunc() {
    rollOut_.reset();
    clip().gotoAndStop("off");
}

}  // namespace game
