// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/platform.hpp"

namespace game {

class AdWebView;

/// Every open ad view of the game, and the one area that may cover them. Web views are
/// drawn above every clip, so while the exit dialog is open the views of the screen
/// beneath that its card overlaps would show through it: those are hidden (viewport none)
/// while it covers them, and shown again at their own viewports when it goes. A hidden
/// view stays open, loaded and with its owner and refresh timer; a view opened while the
/// area is covered starts hidden. Views register themselves; it owns none of them.
/// Outlives every view (a member of the Context). Event thread only.
class AdViewLayer {
public:
    /// Hides every open view but `keep` whose viewport overlaps `area`, until uncover().
    /// A second cover replaces the first.
    void cover(const platform::Viewport& area, const AdWebView* keep);
    /// Shows every hidden view again at its own viewport.
    void uncover();

    [[nodiscard]] bool covered() const { return area_.has_value(); }
    /// How many open views are hidden now.
    [[nodiscard]] std::size_t hiddenCount() const;

private:
    friend class AdWebView;
    /// Whether `view`, placed at `viewport`, is to show nowhere now.
    [[nodiscard]] bool hides(const AdWebView& view, const platform::Viewport& viewport) const;
    void enter(AdWebView& view);
    void leave(AdWebView& view);

    std::vector<AdWebView*> open_;
    std::optional<platform::Viewport> area_;
    const AdWebView* keep_ = nullptr;
};

}  // namespace game
