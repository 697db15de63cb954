// SPDX-License-Identifier: MIT
// AdWebView on the headless backend and a bare scene (its clock drives the refresh).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "clip/scene.hpp"
#include "game/ads/ad_web_view.hpp"
#include "game/share/share_links.hpp"
#include "platform/headless/backend.hpp"

namespace {

using game::AdErrorPolicy;
using game::AdWebView;
using platform::headless::Backend;

struct AdView : ::testing::Test {
    Backend backend;
    clip::Library library;
    clip::Scene scene{library, [](clip::Clip&) { return std::unique_ptr<clip::Controller>(); }};
    game::Context context{backend.services(), scene,
                          game::Settings{.siteHost = "mirudan.example.com", .appId = "t"}};

    AdView() {
        backend.setGameTime([this] { return scene.now(); });
    }
    ~AdView() override { backend.setGameTime(nullptr); }

    void secondsPass(double s) { scene.advanceClockTo(scene.now() + s * 1000); }
    const platform::headless::WebView& view(const AdWebView& ad) {
        return backend.webViews().at(*ad.view());
    }
    int reloads(platform::ViewId id) { return backend.webViews().at(id).reloads; }
};

TEST_F(AdView, AddressAndViewportOfEachKind) {
    AdWebView panel(context), interstitial(context), banner(context);
    panel.openPanel(330);
    secondsPass(1.234);
    backend.setMaker("Apple iOS");
    interstitial.openInterstitial("cm1.html", AdErrorPolicy::Ignoring);
    banner.openBanner(AdErrorPolicy::Ignoring);

    EXPECT_EQ(view(panel).url,
              "https://mirudan.example.com/ad/android/morvek/ad9.html?1766448000000");
    EXPECT_EQ(view(panel).viewport, (platform::Viewport{20, 330, 600, 360}));
    // The clock and the platform are read at each open.
    EXPECT_EQ(view(interstitial).url,
              "https://mirudan.example.com/ad/ios/morvek/cm1.html?1766448001234");
    EXPECT_EQ(view(interstitial).viewport, (platform::Viewport{52, 300, 540, 450}));
    EXPECT_EQ(view(banner).url, "https://mirudan.example.com/ad/ios/morvek/ad.html?1766448001234");
    EXPECT_EQ(view(banner).viewport, (platform::Viewport{0, 860, 640, 960}));
    for (const AdWebView* ad : {&panel, &interstitial, &banner}) {
        EXPECT_TRUE(view(*ad).attached);
        EXPECT_EQ(view(*ad).loads, 1);
    }
}

// The desktop's own copy of the site serves the ads; what players share or open in their
// browser still names the public site.
TEST_F(AdView, AnAdHostServesTheAdsOnly) {
    context.settings.adHost = "127.0.0.1:4431";
    AdWebView panel(context);
    panel.openPanel(330);
    EXPECT_EQ(view(panel).url, "https://127.0.0.1:4431/ad/android/morvek/ad9.html?1766448000000");
    game::ShareLinks links(context);
    EXPECT_EQ(links.sitePageUrl(game::SitePage::Store),
              "https://mirudan.example.com/android/index.html");
    auto share = links.shareUrl(game::ShareTarget::Twitter, game::ShareKind::Result, "1");
    EXPECT_NE(share.find("mirudan.example.com"), std::string::npos) << share;
    EXPECT_EQ(share.find("127.0.0.1"), std::string::npos) << share;
}

TEST_F(AdView, BannerIsMeasuredAtEachOpen) {
    AdWebView banner(context);
    backend.setVisibleBounds({720, 960});
    banner.openBanner(AdErrorPolicy::Ignoring);
    EXPECT_TRUE(view(banner).url.find("/morvek/ad2.html?") != std::string::npos);
    EXPECT_EQ(view(banner).viewport, (platform::Viewport{-40, 860, 720, 960}));
    banner.closeAdView();
    backend.setVisibleBounds({400, 640});
    banner.openBanner(AdErrorPolicy::Ignoring);
    EXPECT_TRUE(view(banner).url.find("/morvek/ad.html?") != std::string::npos);
    EXPECT_EQ(view(banner).viewport, (platform::Viewport{0, 892, 640, 960}));
}

TEST_F(AdView, BannerReloadsOnTick46And92AndNotAfterClose) {
    AdWebView banner(context);
    banner.openBanner(AdErrorPolicy::Ignoring);
    auto id = *banner.view();
    secondsPass(45);
    EXPECT_EQ(reloads(id), 0);
    EXPECT_EQ(banner.adtm(), 45);
    secondsPass(1);
    EXPECT_EQ(reloads(id), 1);
    EXPECT_EQ(banner.adtm(), 0);
    secondsPass(45);
    EXPECT_EQ(reloads(id), 1);
    secondsPass(1);
    EXPECT_EQ(reloads(id), 2);
    // A reload asks for the same address again.
    EXPECT_EQ(backend.webViews().at(id).loads, 1);

    banner.closeAdView();
    EXPECT_FALSE(banner.refreshing());
    secondsPass(200);
    EXPECT_EQ(reloads(id), 2);
    EXPECT_TRUE(backend.webViews().at(id).disposed);
    EXPECT_EQ(backend.webViews().at(id).viewport, std::nullopt);
}

enum class Kind { Banner, Panel, Interstitial };

struct PolicyCase {
    Kind kind;
    AdErrorPolicy policy;
    bool openAfterError;
};

class AdErrorPolicies : public AdView, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(AdErrorPolicies, LoadErrorClosesOrChangesNothing) {
    const auto& c = GetParam();
    AdWebView ad(context);
    switch (c.kind) {
        case Kind::Banner:
            ad.openBanner(c.policy);
            break;
        case Kind::Panel:
            ad.openPanel(220);
            break;
        case Kind::Interstitial:
            ad.openInterstitial("ad7.html", c.policy);
            break;
    }
    auto id = *ad.view();
    EXPECT_TRUE(backend.webLoadError(id));
    EXPECT_EQ(ad.isOpen(), c.openAfterError);
    EXPECT_EQ(backend.webViews().at(id).disposed, !c.openAfterError);
    if (c.kind == Kind::Banner) {
        // An ignored error keeps the refresh going; a closing one stops it with the view.
        EXPECT_EQ(ad.refreshing(), c.openAfterError);
        secondsPass(46);
        EXPECT_EQ(reloads(id), c.openAfterError ? 1 : 0);
    }
    ad.closeAdView();  // the owner's own close afterwards is harmless
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AdErrorPolicies,
    ::testing::Values(PolicyCase{Kind::Banner, AdErrorPolicy::Ignoring, true},
                      PolicyCase{Kind::Banner, AdErrorPolicy::Closing, false},
                      PolicyCase{Kind::Panel, AdErrorPolicy::Closing, false},
                      PolicyCase{Kind::Interstitial, AdErrorPolicy::Ignoring, true},
                      PolicyCase{Kind::Interstitial, AdErrorPolicy::Closing, false}));

TEST_F(AdView, ErrorsOfOtherViewsAreNotOurs) {
    AdWebView a(context), b(context);
    a.openPanel(220);
    b.openPanel(330);
    backend.webLoadError(*b.view());
    EXPECT_TRUE(a.isOpen());
    EXPECT_FALSE(b.isOpen());
}

TEST_F(AdView, LinksAreFollowedInsideUntilTheFirstLoadCompletes) {
    AdWebView banner(context);
    banner.openBanner(AdErrorPolicy::Ignoring);
    auto id = *banner.view();
    EXPECT_EQ(backend.webLocationChange(id, "https://redirect.example/a"), false);
    EXPECT_TRUE(backend.links().empty());
    // Five loads complete (the first and four reloads): still one hand-off per tap.
    for (int i = 0; i < 5; ++i) backend.webLoadComplete(id);
    EXPECT_EQ(backend.webLocationChange(id, "https://shop.example/item"), true);
    ASSERT_EQ(backend.links().size(), 1u);
    EXPECT_EQ(backend.links()[0].url, "https://shop.example/item");
    EXPECT_EQ(backend.links()[0].target, std::nullopt);
    EXPECT_EQ(backend.webLocationChange(id, "market://details?id=x"), true);
    EXPECT_EQ(backend.links().size(), 2u);
}

TEST_F(AdView, UnsafeLinksAreCancelledAndNotOpened) {
    AdWebView panel(context);
    panel.openPanel(220);
    auto id = *panel.view();
    backend.webLoadComplete(id);
    for (const char* url : {"javascript:alert(1)", " JAVASCRIPT:alert(1)", "file:///etc/passwd",
                            "data:text/html,x", "intent://x#Intent;end", "httpsx://a", "http:/a"}) {
        EXPECT_EQ(backend.webLocationChange(id, url), true) << url;
    }
    EXPECT_TRUE(backend.links().empty());
    EXPECT_EQ(backend.webViews().at(id).url.find("ad9.html") != std::string::npos, true);
}

TEST_F(AdView, NoWebViewOrNoVisibleWidthOpensNothing) {
    AdWebView banner(context), panel(context), interstitial(context);
    backend.setVisibleBounds({0, 960});
    banner.openBanner(AdErrorPolicy::Ignoring);
    EXPECT_FALSE(banner.isOpen());
    EXPECT_FALSE(banner.refreshing());

    backend.setVisibleBounds({640, 960});
    backend.setWebViewsAvailable(false);
    banner.openBanner(AdErrorPolicy::Ignoring);
    panel.openPanel(220);
    interstitial.openInterstitial("cm1.html", AdErrorPolicy::Ignoring);
    EXPECT_FALSE(banner.isOpen() || panel.isOpen() || interstitial.isOpen());
    EXPECT_FALSE(banner.refreshing());
    EXPECT_TRUE(backend.webViews().empty());
    banner.closeAdView();
    EXPECT_TRUE(backend.trace().lines().empty());
}

TEST_F(AdView, CloseIsHarmlessWhenClosedAndTheOwnerGoingAwayCloses) {
    auto banner = std::make_unique<AdWebView>(context);
    banner->closeAdView();
    EXPECT_TRUE(backend.trace().lines().empty());
    banner->openBanner(AdErrorPolicy::Closing);
    auto id = *banner->view();
    banner->closeAdView();
    auto lines = backend.trace().lines().size();
    banner->closeAdView();
    EXPECT_EQ(backend.trace().lines().size(), lines);

    banner->openBanner(AdErrorPolicy::Closing);
    auto second = *banner->view();
    EXPECT_NE(second, id);
    banner.reset();
    EXPECT_TRUE(backend.openWebViews().empty());
    secondsPass(100);
    EXPECT_EQ(reloads(second), 0);
}

TEST_F(AdView, OpeningAgainClosesTheEarlierView) {
    AdWebView panel(context);
    panel.openPanel(220);
    auto first = *panel.view();
    panel.openPanel(330);
    EXPECT_TRUE(backend.webViews().at(first).disposed);
    EXPECT_EQ(backend.openWebViews().size(), 1u);
}

// The exit dialog's cover: views it overlaps show nowhere but stay open, loaded and
// refreshing; views opened under it start hidden; each comes back where it was.
TEST_F(AdView, CoveredViewsHideAndComeBackWhereTheyWere) {
    AdWebView panel(context), interstitial(context), banner(context), own(context), late(context);
    panel.openPanel(330);
    interstitial.openInterstitial("ad7.html", AdErrorPolicy::Closing);
    banner.openBanner(AdErrorPolicy::Ignoring);
    auto& layer = context.adViews;
    // The dialog's card: it ends above the banner's top edge at 860.
    own.openPanel(220);
    layer.cover({8, 124, 624, 730}, &own);
    EXPECT_TRUE(panel.hidden() && interstitial.hidden());
    EXPECT_FALSE(banner.hidden() || own.hidden());
    EXPECT_EQ(view(panel).viewport, std::nullopt);
    EXPECT_EQ(view(banner).viewport, (platform::Viewport{0, 860, 640, 960}));

    // A cover over everything takes the banner too; it keeps reloading while hidden.
    layer.cover({0, 0, 640, 960}, &own);
    EXPECT_EQ(layer.hiddenCount(), 3u);
    secondsPass(46);
    EXPECT_EQ(reloads(*banner.view()), 1);
    EXPECT_EQ(view(banner).viewport, std::nullopt);
    late.openPanel(220);
    EXPECT_TRUE(late.hidden());
    EXPECT_EQ(view(late).viewport, std::nullopt);
    auto lateId = *late.view();
    auto closedId = *interstitial.view();
    interstitial.closeAdView();  // its owner goes while it is hidden
    EXPECT_EQ(layer.hiddenCount(), 3u);

    layer.uncover();
    EXPECT_EQ(layer.hiddenCount(), 0u);
    EXPECT_EQ(view(panel).viewport, (platform::Viewport{20, 330, 600, 360}));
    EXPECT_EQ(view(banner).viewport, (platform::Viewport{0, 860, 640, 960}));
    EXPECT_EQ(backend.webViews().at(lateId).viewport, (platform::Viewport{20, 220, 600, 360}));
    EXPECT_TRUE(backend.webViews().at(closedId).disposed);
    for (const AdWebView* ad : {&panel, &banner, &own, &late}) EXPECT_EQ(view(*ad).loads, 1);
    EXPECT_TRUE(backend.staleWebCalls().empty());
    EXPECT_TRUE(banner.refreshing());
}

}  // namespace
