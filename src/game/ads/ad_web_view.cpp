// SPDX-License-Identifier: MIT
#include "game/ads/ad_web_view.hpp"

#include <algorithm>
#include <cmath>

#include "game/ads/link_policy.hpp"
#include "game/share/share_links.hpp"

namespace game {

namespace {

constexpr double kRefreshMs = 1000;
constexpr int kTicksPerReload = 45;  // the reload comes on the tick after the 45th

}  // namespace

BannerPlacement placeBanner(const ScreenMetrics& m, double stageWidth, double stageHeight) {
    if (m.pad < 1.5) {
        return {"ad2.html", {-m.ps, stageHeight - 100, static_cast<double>(m.sw), stageHeight}};
    }
    // Also when pad is not a number.
    return {"ad.html", {0, m.hhhhh - 100, stageWidth, stageHeight}};
}

AdWebView::AdWebView(Context& context) : context_(context) {}

AdWebView::~AdWebView() {
    closeAdView();
}

std::string AdWebView::adUrl(const std::string& page) const {
    bool ios = isIOS(context_.services.device.maker());
    // Whole milliseconds, digits only: a clock before the epoch reads as 0.
    auto ms = std::max<std::int64_t>(0, context_.services.clock.epochMs());
    const auto& s = context_.settings;
    return "https://" + (s.adHost.empty() ? s.siteHost : s.adHost) + "/ad/" +
           (ios ? "ios" : "android") + "/morvek/" + page + "?" + std::to_string(ms);
}

void AdWebView::openBanner(AdErrorPolicy policy) {
    auto visible = context_.services.device.visibleBounds();
    auto stage = context_.services.device.stageSize();
    metrics_ = ScreenMetrics::measure(visible.width, visible.height, stage.width, stage.height);
    closeAdView();  // an owner that opens twice never leaves the first view behind
    auto& web = context_.services.web;
    if (!web.available()) return;
    // With no visible width every placement would be divided by zero; show nothing
    // rather than a view at a top edge that is not a number.
    if (metrics_.sw <= 0) return;
    auto placement = placeBanner(metrics_, stage.width, stage.height);
    openView(placement.page, placement.viewport, policy);
    adtimer_ = std::make_unique<clip::Timer>(context_.scene, kRefreshMs, 0);
    adTimeSub_ = adtimer_->onTimer([this] { AdTime(); });
    adtm_ = 0;
    adtimer_->start();
}

void AdWebView::openPanel(double top) {
    openView("ad9.html", {20, top, 600, 360}, AdErrorPolicy::Closing);
}

void AdWebView::openInterstitial(const std::string& page, AdErrorPolicy policy) {
    openView(page, {52, 300, 540, 450}, policy);
}

void AdWebView::openView(const std::string& page, const platform::Viewport& viewport,
                         AdErrorPolicy policy) {
    closeAdView();
    auto& web = context_.services.web;
    if (!web.available()) return;
    auto id = web.create();
    web.attach(id);
    view_ = id;
    url_ = adUrl(page);
    viewport_ = viewport;
    // Opened beneath a cover: it starts hidden and shows when the cover goes.
    hidden_ = context_.adViews.hides(*this, viewport);
    web.setViewport(id, hidden_ ? std::nullopt : viewport_);
    context_.adViews.enter(*this);
    policy_ = policy;
    errorSub_ =
        context_.services.events.webLoadError.add([this](platform::ViewId v) { onError(v); });
    web.load(id, url_);
    completeSub_ =
        context_.services.events.webLoadComplete.add([this](platform::ViewId v) { onComplete(v); });
}

void AdWebView::closeAdView() {
    if (!view_) return;
    auto id = *view_;
    view_.reset();
    hidden_ = false;
    context_.adViews.leave(*this);
    auto& web = context_.services.web;
    web.setViewport(id, std::nullopt);
    web.dispose(id);
    errorSub_.reset();
    completeSub_.reset();
    updateSub_.reset();
    if (adtimer_) {
        adtimer_->stop();
        adTimeSub_.reset();
        adtimer_.reset();
    }
}

void AdWebView::setHidden(bool hidden) {
    if (!view_ || hidden == hidden_) return;
    hidden_ = hidden;
    // Only the viewport changes: no reload, and the timer and link hand-off stay.
    context_.services.web.setViewport(*view_, hidden_ ? std::nullopt : viewport_);
}

void AdWebView::onError(platform::ViewId id) {
    if (!view_ || id != *view_) return;
    if (policy_ == AdErrorPolicy::Closing) closeAdView();
}

void AdWebView::onComplete(platform::ViewId id) {
    if (!view_ || id != *view_) return;
    // However many loads complete, each location change is handed off once.
    if (updateSub_) return;
    updateSub_ = context_.services.events.webLocationChanging.add(
        [this](platform::LocationChange& change) { update(change); });
}

void AdWebView::update(platform::LocationChange& change) {
    if (!view_ || change.view != *view_) return;
    change.cancel();
    // Only web pages and store pages go to the system; any other scheme is dropped.
    if (auto url = safeHandOffUrl(change.url)) context_.services.links.open(*url, std::nullopt);
}

void AdWebView::AdTime() {
    if (!view_) return;
    ++adtm_;
    if (adtm_ > kTicksPerReload) {
        context_.services.web.reload(*view_);
        adtm_ = 0;
    }
}

}  // namespace game
