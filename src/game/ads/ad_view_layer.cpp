// SPDX-License-Identifier: MIT
#include "game/ads/ad_view_layer.hpp"

#include <algorithm>

#include "game/ads/ad_web_view.hpp"

namespace game {

namespace {

// Overlapping by some area: views that only meet at an edge leave each other alone. A
// viewport that is not finite overlaps nothing.
bool overlaps(const platform::Viewport& a, const platform::Viewport& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

}  // namespace

void AdViewLayer::cover(const platform::Viewport& area, const AdWebView* keep) {
    area_ = area;
    keep_ = keep;
    for (auto* view : open_) view->setHidden(hides(*view, *view->viewport()));
}

void AdViewLayer::uncover() {
    area_.reset();
    keep_ = nullptr;
    for (auto* view : open_) view->setHidden(false);
}

std::size_t AdViewLayer::hiddenCount() const {
    return static_cast<std::size_t>(
        std::count_if(open_.begin(), open_.end(), [](const AdWebView* v) { return v->hidden(); }));
}

bool AdViewLayer::hides(const AdWebView& view, const platform::Viewport& viewport) const {
    return area_ && &view != keep_ && overlaps(viewport, *area_);
}

void AdViewLayer::enter(AdWebView& view) {
    if (std::find(open_.begin(), open_.end(), &view) == open_.end()) open_.push_back(&view);
}

void AdViewLayer::leave(AdWebView& view) {
    std::erase(open_, &view);
}

}  // namespace game
