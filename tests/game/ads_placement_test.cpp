// SPDX-License-Identifier: MIT
// Screen metrics, banner placement and the link hand-off's scheme check: plain
// functions, no scene.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "game/ads/ad_web_view.hpp"
#include "game/ads/link_policy.hpp"
#include "game/ads/screen_metrics.hpp"

namespace {

using game::ScreenMetrics;

struct MetricsCase {
    double width, height;  // visible bounds
    int sw, sh;
    double ss, hhh, hhhh, hhhhh, pad, ps;
    const char* page;
    platform::Viewport viewport;
};

class BannerMetrics : public ::testing::TestWithParam<MetricsCase> {};

TEST_P(BannerMetrics, StoredValuesPageAndViewport) {
    const auto& c = GetParam();
    auto m = ScreenMetrics::measure(c.width, c.height, 640, 960);
    EXPECT_EQ(m.sw, c.sw);
    EXPECT_EQ(m.sh, c.sh);
    EXPECT_DOUBLE_EQ(m.ss, c.ss);
    EXPECT_DOUBLE_EQ(m.hh, c.sh * c.ss);
    EXPECT_DOUBLE_EQ(m.hhh, c.hhh);
    EXPECT_DOUBLE_EQ(m.hhhh, c.hhhh);
    EXPECT_DOUBLE_EQ(m.hhhhh, c.hhhhh);
    EXPECT_DOUBLE_EQ(m.pad, c.pad);
    EXPECT_DOUBLE_EQ(m.ps, c.ps);
    auto placed = game::placeBanner(m, 640, 960);
    EXPECT_EQ(placed.page, c.page);
    EXPECT_DOUBLE_EQ(placed.viewport.x, c.viewport.x);
    EXPECT_DOUBLE_EQ(placed.viewport.y, c.viewport.y);
    EXPECT_DOUBLE_EQ(placed.viewport.width, c.viewport.width);
    EXPECT_DOUBLE_EQ(placed.viewport.height, c.viewport.height);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, BannerMetrics,
    ::testing::Values(
        // The stage's own shape: pad exactly 1.5 is not squat.
        MetricsCase{640, 960, 640, 960, 1, 0, 0, 960, 1.5, 0, "ad.html", {0, 860, 640, 960}},
        // Taller than the stage: the banner follows the visible bottom.
        MetricsCase{400, 640, 400, 640, 1.6, 64, 32, 992, 1.6, -120, "ad.html", {0, 892, 640, 960}},
        // Squatter than the stage: "ad2.html" at the stage bottom, shifted by ps.
        MetricsCase{720,
                    960,
                    720,
                    960,
                    640.0 / 720,
                    960 * (640.0 / 720) - 960,
                    (960 * (640.0 / 720) - 960) / 2,
                    960 + (960 * (640.0 / 720) - 960) / 2,
                    960.0 / 720,
                    40,
                    "ad2.html",
                    {-40, 860, 720, 960}},
        MetricsCase{600,
                    800,
                    600,
                    800,
                    640.0 / 600,
                    800 * (640.0 / 600) - 960,
                    (800 * (640.0 / 600) - 960) / 2,
                    960 + (800 * (640.0 / 600) - 960) / 2,
                    800.0 / 600,
                    -20,
                    "ad2.html",
                    {20, 860, 600, 960}},
        // Fractions are truncated before any division: 750.5 x 1000.9 is 750 x 1000.
        MetricsCase{750.5,
                    1000.9,
                    750,
                    1000,
                    640.0 / 750,
                    1000 * (640.0 / 750) - 960,
                    (1000 * (640.0 / 750) - 960) / 2,
                    960 + (1000 * (640.0 / 750) - 960) / 2,
                    1000.0 / 750,
                    55,
                    "ad2.html",
                    {-55, 860, 750, 960}}));

TEST(ScreenMetrics, TruncationTowardZeroAndNonsense) {
    EXPECT_EQ(game::truncateToInt(959.9), 959);
    EXPECT_EQ(game::truncateToInt(0.5), 0);
    EXPECT_EQ(game::truncateToInt(-0.5), 0);
    EXPECT_EQ(game::truncateToInt(-3.7), -3);
    EXPECT_EQ(game::truncateToInt(std::nan("")), 0);
    EXPECT_EQ(game::truncateToInt(INFINITY), 0);
    EXPECT_EQ(game::truncateToInt(1e12), 2147483647);
}

TEST(ScreenMetrics, ZeroWidthGivesValuesThatAreNotFinite) {
    // What an unguarded banner would be placed by; openBanner opens nothing then.
    auto m = ScreenMetrics::measure(0, 960, 640, 960);
    EXPECT_FALSE(std::isfinite(m.ss));
    EXPECT_FALSE(std::isfinite(m.hhhhh));
}

struct HandOffCase {
    const char* url;
    std::optional<std::string> opened;
};

class LinkHandOff : public ::testing::TestWithParam<HandOffCase> {};

TEST_P(LinkHandOff, OnlyWebAndStoreSchemesPass) {
    EXPECT_EQ(game::safeHandOffUrl(GetParam().url), GetParam().opened) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, LinkHandOff,
    ::testing::Values(
        HandOffCase{"https://ads.example.com/go?x=1", "https://ads.example.com/go?x=1"},
        HandOffCase{"http://a.example/", "http://a.example/"},
        HandOffCase{"HTTPS://A.EXAMPLE/Path", "HTTPS://A.EXAMPLE/Path"},
        HandOffCase{"   https://a.example/p", "https://a.example/p"},
        HandOffCase{"\t\n http://a.example ", "http://a.example"},
        HandOffCase{"market://details?id=com.example", "market://details?id=com.example"},
        HandOffCase{"Market://details?id=x", "Market://details?id=x"},
        HandOffCase{"itms-apps://itunes.apple.com/app/id1", "itms-apps://itunes.apple.com/app/id1"},
        // Dangerous schemes, in any case and behind blanks.
        HandOffCase{"javascript:alert(1)", std::nullopt},
        HandOffCase{"JaVaScRiPt:alert(1)", std::nullopt},
        HandOffCase{"  javascript:alert(1)", std::nullopt},
        HandOffCase{"java\tscript:alert(1)", std::nullopt},
        HandOffCase{"file:///etc/passwd", std::nullopt},
        HandOffCase{"data:text/html,<script>x</script>", std::nullopt},
        HandOffCase{"content://com.example.provider/x", std::nullopt},
        HandOffCase{"intent://scan/#Intent;scheme=zxing;end", std::nullopt},
        HandOffCase{"mailto:a@example.com", std::nullopt},
        HandOffCase{"ftp://a.example/", std::nullopt},
        // Look-alikes that a prefix match would let through.
        HandOffCase{"https-evil://a.example", std::nullopt},
        HandOffCase{"httpx://a.example", std::nullopt}, HandOffCase{"marketing://x", std::nullopt},
        // Malformed.
        HandOffCase{"http:/a.example", std::nullopt}, HandOffCase{"https://", std::nullopt},
        HandOffCase{"https:///path", std::nullopt}, HandOffCase{"http://a b/", std::nullopt},
        HandOffCase{"https://a.example/\nx", std::nullopt}, HandOffCase{"market:", std::nullopt},
        HandOffCase{"//a.example/p", std::nullopt}, HandOffCase{"/relative", std::nullopt},
        HandOffCase{"1http://a.example", std::nullopt}, HandOffCase{"", std::nullopt},
        HandOffCase{"   ", std::nullopt}));

TEST(LinkHandOff, SchemeIsLowerCasedAndEndsAtTheColon) {
    EXPECT_EQ(game::urlScheme("  HTTP://x"), "http");
    EXPECT_EQ(game::urlScheme("a+b.c-d:rest"), "a+b.c-d");
    EXPECT_EQ(game::urlScheme("no-colon"), std::nullopt);
    EXPECT_EQ(game::urlScheme(":empty"), std::nullopt);
}

}  // namespace
