// SPDX-License-Identifier: MIT
#include "game/ads/launch_ad_window.hpp"

#include "game/app/app_root.hpp"
#include "game/app/clip_links.hpp"
#include "game/audio/press_convention.hpp"

namespace game {

LaunchAdWindow::LaunchAdWindow(clip::Clip& clip, Context& context)
    : clip::Controller(clip), context_(context), cm1_(context) {
    clip.setFrameAction(1, [this] { open(); });
    clip.setFrameAction(2, [this] { closed(); });
}

void LaunchAdWindow::open() {
    clip().stop();
    root_ = parentRoot(clip());
    if (root_) root_->cmw = true;
    cm1_.openInterstitial("cm1.html", AdErrorPolicy::Ignoring);
    if (auto* button = namedChild(clip(), "cmwind_btn")) {
        closeClick_ = button->onClick([this](const clip::PointerEvent&) { Click_cmw(); });
    }
}

void LaunchAdWindow::Click_cmw() {
    if (auto* button = namedChild(clip(), "cmwind_btn")) pressWithClick(context_, *button);
    cm1_.closeAdView();
    closeClick_.reset();
    clip().gotoAndStop(2);
}

void LaunchAdWindow::closed() {
    clip().stop();
    if (root_) root_->cmw = false;
}

}  // namespace game
