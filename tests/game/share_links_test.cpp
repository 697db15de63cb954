// SPDX-License-Identifier: MIT
// Share URLs and site pages, byte for byte, on both platforms.
#include <gtest/gtest.h>

#include <string>

#include "game/share/share_links.hpp"

namespace {

using game::ShareKind;
using game::ShareTarget;
using game::SitePage;

constexpr const char* kHost = "mirudan.example.com";

struct ShareCase {
    bool ios;
    ShareTarget target;
    ShareKind kind;
    const char* level;
    const char* url;
};

class ShareUrl : public ::testing::TestWithParam<ShareCase> {};

TEST_P(ShareUrl, ByteForByte) {
    const auto& c = GetParam();
    EXPECT_EQ(game::composeShareUrl(kHost, c.ios, c.target, c.kind, c.level), c.url);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ShareUrl,
    ::testing::Values(ShareCase{true, ShareTarget::Twitter, ShareKind::Title, "12",
                                "twitter://post?message=「ミルダン」レベル12までクリア！ "
                                "http://mirudan.example.com/apple/index.html #ゾルト"},
                      ShareCase{false, ShareTarget::Twitter, ShareKind::Title, "12",
                                "twitter://post?message=「ミルダン」レベル12までクリア！ "
                                "http://mirudan.example.com/android/index.html %ef%bc%83ゾルト"},
                      ShareCase{true, ShareTarget::Line, ShareKind::Title, "0",
                                "line://msg/text/?「ミルダン」レベル0までクリア！ "
                                "http://mirudan.example.com/apple/index.html"},
                      ShareCase{false, ShareTarget::Line, ShareKind::Title, "40",
                                "line://msg/text/?「ミルダン」レベル40までクリア！ "
                                "http://mirudan.example.com/android/index.html"},
                      ShareCase{true, ShareTarget::Twitter, ShareKind::Result, "１",
                                "twitter://post?message=「ミルダン」レベル１クリア！ "
                                "http://mirudan.example.com/apple/index.html #ゾルト"},
                      ShareCase{false, ShareTarget::Twitter, ShareKind::Result, "12",
                                "twitter://post?message=「ミルダン」レベル12クリア！ "
                                "http://mirudan.example.com/android/index.html %ef%bc%83ゾルト"},
                      ShareCase{true, ShareTarget::Line, ShareKind::Result, "12",
                                "line://msg/text/?「ミルダン」レベル12クリア！ "
                                "http://mirudan.example.com/apple/index.html"},
                      ShareCase{false, ShareTarget::Line, ShareKind::Result, "１",
                                "line://msg/text/?「ミルダン」レベル１クリア！ "
                                "http://mirudan.example.com/android/index.html"}));

// The characters that look alike in print, checked as bytes.
TEST(ShareUrl, FullWidthCharactersAreTheRightCodePoints) {
    auto url = game::composeShareUrl(kHost, false, ShareTarget::Twitter, ShareKind::Result,
                                     "\xEF\xBC\x91");  // U+FF11
    EXPECT_NE(url.find("\xE3\x80\x8C\xE3\x83\x9F\xE3\x83\xAB\xE3\x83\x80\xE3\x83\xB3\xE3\x80\x8D"),
              std::string::npos);  // 「ミルダン」
    EXPECT_NE(url.find("\xEF\xBC\x91\xE3\x82\xAF\xE3\x83\xAA\xE3\x82\xA2\xEF\xBC\x81 http://"),
              std::string::npos);  // １クリア！ then an ASCII space
    EXPECT_TRUE(url.ends_with(" %ef%bc%83\xE3\x82\xBE\xE3\x83\xAB\xE3\x83\x88"));  // ゾルト
}

TEST(SitePage, StoreOverHttpsPrivacyPolicyPerPlatform) {
    EXPECT_EQ(game::composeSitePageUrl(kHost, true, SitePage::Store),
              "https://mirudan.example.com/apple/index.html");
    EXPECT_EQ(game::composeSitePageUrl(kHost, false, SitePage::Store),
              "https://mirudan.example.com/android/index.html");
    EXPECT_EQ(game::composeSitePageUrl(kHost, true, SitePage::PrivacyPolicy),
              "https://mirudan.example.com/apple/privacy-policy.html");
    EXPECT_EQ(game::composeSitePageUrl(kHost, false, SitePage::PrivacyPolicy),
              "https://mirudan.example.com/android/privacy-policy.html");
}

TEST(IsIOS, ExactCaseAnywhereInTheMaker) {
    struct Case {
        const char* maker;
        bool ios;
    } cases[] = {{"iOS", true},      {"Apple iOS 17.2", true}, {"iOSSimulator", true},
                 {"ios", false},     {"IOS", false},           {"Ios", false},
                 {"Android", false}, {"Headless", false},      {"", false}};
    for (const auto& c : cases) EXPECT_EQ(game::isIOS(c.maker), c.ios) << c.maker;
}

}  // namespace
