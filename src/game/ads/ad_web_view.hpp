// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/subscription.hpp"
#include "clip/timer.hpp"
#include "game/ads/screen_metrics.hpp"
#include "game/context.hpp"
#include "platform/platform.hpp"

namespace game {

/// How a view answers a load error of its page.
enum class AdErrorPolicy {
    Ignoring,  ///< nothing changes; a banner keeps refreshing and tries again
    Closing,   ///< the view closes exactly as closeAdView() does
};

/// Where a banner goes: its page and viewport, from the metrics measured at its opening.
/// Squat screens (pad strictly below 1.5) get "ad2.html" along the stage's bottom edge,
/// the rest "ad.html" along the bottom of the visible area. The view is as tall as the
/// stage; its top edge lies 100 units above the bottom reference.
struct BannerPlacement {
    std::string page;
    platform::Viewport viewport;
};
[[nodiscard]] BannerPlacement placeBanner(const ScreenMetrics& metrics, double stageWidth,
                                          double stageHeight);

/// One embedded web view showing one page of the maker's ad server: a bottom banner
/// (refreshed every 46 s), a 600 x 360 panel or a 540 x 450 interstitial.
/// Owned by the screen, window or dialog that shows it, as a field of its controller;
/// destroying it closes whatever it still shows, so an owner that goes away never leaves
/// a view or a refresh timer behind. Event thread only.
class AdWebView {
public:
    explicit AdWebView(Context& context);
    AdWebView(const AdWebView&) = delete;
    AdWebView& operator=(const AdWebView&) = delete;
    ~AdWebView();

    /// Measures the screen and opens the bottom banner with its refresh timer. On a device
    /// without web views, or when the visible width is 0, nothing opens.
    void openBanner(AdErrorPolicy policy);
    /// Opens a panel at (20, top, 600, 360) showing "ad9.html"; load errors close it.
    void openPanel(double top);
    /// Opens an interstitial at (52, 300, 540, 450) showing `page`.
    void openInterstitial(const std::string& page, AdErrorPolicy policy);
    /// Closes the view and drops a banner's timer in the same step; nothing when closed.
    void closeAdView();

    [[nodiscard]] bool isOpen() const { return view_.has_value(); }
    /// The platform view while open.
    [[nodiscard]] std::optional<platform::ViewId> view() const { return view_; }
    /// The address the view was last opened with.
    [[nodiscard]] const std::string& url() const { return url_; }
    /// Whether a banner's refresh timer exists (exactly while the banner is open).
    [[nodiscard]] bool refreshing() const { return adtimer_ != nullptr; }
    /// Refresh ticks since the last load or reload request.
    [[nodiscard]] int adtm() const { return adtm_; }
    /// The metrics the last openBanner() measured.
    [[nodiscard]] const ScreenMetrics& metrics() const { return metrics_; }
    /// The viewport the view was opened at; it keeps it while hidden.
    [[nodiscard]] const std::optional<platform::Viewport>& viewport() const { return viewport_; }
    /// Open but shown nowhere while something covers it (AdViewLayer).
    [[nodiscard]] bool hidden() const { return hidden_; }

private:
    friend class AdViewLayer;
    void setHidden(bool hidden);
    std::string adUrl(const std::string& page) const;
    void openView(const std::string& page, const platform::Viewport& viewport,
                  AdErrorPolicy policy);
    void onError(platform::ViewId id);
    void onComplete(platform::ViewId id);
    void update(platform::LocationChange& change);
    void AdTime();

    Context& context_;
    std::optional<platform::ViewId> view_;
    std::string url_;
    std::optional<platform::Viewport> viewport_;
    bool hidden_ = false;
    AdErrorPolicy policy_ = AdErrorPolicy::Ignoring;
    ScreenMetrics metrics_;
    base::Subscription errorSub_;
    base::Subscription completeSub_;
    base::Subscription updateSub_;  ///< the link hand-off, installed by the first load-complete
    std::unique_ptr<clip::Timer> adtimer_;
    base::Subscription adTimeSub_;
    int adtm_ = 0;
};

}  // namespace game
