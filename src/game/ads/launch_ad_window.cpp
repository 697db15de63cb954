// SPDX-License-Identifier: MIT
#include "game/ads/launch_ad_window.hpp"

#include "game/audio/press_convention.hpp"

namespace game {

LaunchAdWindow::LaunchAdWindow(clip::Clip& clip, Context& context)
    : clip::Controller(clip), LaunchAdWindowParts(clip), context_(context), cm1_(context) {
    clip.setFrameAction(1, [this] { open(); });
    clip.setFrameAction(2, [this] { closed(); });
}

void LaunchAdWindow::open() {
    clip().stop();
    if (root) root->cmw = true;
    cm1_.openInterstitial("cm1.html", AdErrorPolicy::Ignoring);
    if (cmwind_btn) {
        closeClick_ =
            cmwind_btn.clip()->onClick([this](const clip::PointerEvent&) { Click_cmw(); });
    }
}

void LaunchAdWindow::Click_cmw() {
    if (cmwind_btn) pressWithClick(context_, *cmwind_btn);
    cm1_.closeAdView();
    closeClick_.reset();
    clip().gotoAndStop(2);
}

void LaunchAdWindow::closed() {
    clip().stop();
    if (root) root->cmw = false;
}

}  // namespace game
