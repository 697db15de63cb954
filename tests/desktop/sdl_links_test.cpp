// SPDX-License-Identifier: MIT
// Links on the desktop: the web share pages that stand in for missing apps, and the
// opener itself with stand-in xdg-mime and xdg-open programs on PATH.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "sdl_links.hpp"

namespace {

using platform::sdl::webShareFallback;

struct FallbackCase {
    const char* name;
    std::string url;
    std::optional<std::string> web;
};

class WebShare : public testing::TestWithParam<FallbackCase> {};

TEST_P(WebShare, SameMessageEncodedForTheWebPage) {
    const auto& c = GetParam();
    EXPECT_EQ(webShareFallback(c.url), c.web);
}

INSTANTIATE_TEST_SUITE_P(
    Links, WebShare,
    testing::Values(
        // The game's own message: spaces, Japanese text, the link and the encoded sign
        // all arrive as one message; "%ef%bc%83" is the full-width number sign.
        FallbackCase{"TwitterElsewhere",
                     "twitter://post?message=「ミルダン」レベル12までクリア！ "
                     "http://mirudan.example.com/android/index.html %ef%bc%83ゾルト",
                     "https://twitter.com/intent/tweet?text="
                     "%E3%80%8C%E3%83%9F%E3%83%AB%E3%83%80%E3%83%B3%E3%80%8D%E3%83%AC%E3%83%99"
                     "%E3%83%AB12%E3%81%BE%E3%81%A7%E3%82%AF%E3%83%AA%E3%82%A2%EF%BC%81%20"
                     "http%3A%2F%2Fmirudan.example.com%2Fandroid%2Findex.html%20"
                     "%EF%BC%83%E3%82%BE%E3%83%AB%E3%83%88"},
        // The iOS tag's ASCII '#' must not end the web page's query.
        FallbackCase{
            "TwitterHashTag", "twitter://post?message=a&b #ゾルト",
            "https://twitter.com/intent/tweet?text=a%26b%20%23%E3%82%BE%E3%83%AB%E3%83%88"},
        FallbackCase{"Line",
                     "line://msg/text/?「ミルダン」レベル１クリア！ http://h/apple/index.html",
                     "https://line.me/R/msg/text/?%E3%80%8C%E3%83%9F%E3%83%AB%E3%83%80%E3%83%B3"
                     "%E3%80%8D%E3%83%AC%E3%83%99%E3%83%AB%EF%BC%91%E3%82%AF%E3%83%AA%E3%82%A2"
                     "%EF%BC%81%20http%3A%2F%2Fh%2Fapple%2Findex.html"},
        // A '%' that is no escape is part of the message.
        FallbackCase{"StrayPercent", "line://msg/text/?100%!%4",
                     "https://line.me/R/msg/text/?100%25%21%254"},
        // The game's other links and other schemes have no stand-in.
        FallbackCase{"SitePage", "https://mirudan.example.com/android/index.html", std::nullopt},
        FallbackCase{"OtherTwitterPath", "twitter://user?screen_name=x", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Links to the game's own copy of the site go to the public site; nothing else changes,
// and nothing that only looks like our address is turned into a link to the public site.
struct SiteCase {
    const char* name;
    std::string url;
    std::string opened;
};

class PublicSite : public testing::TestWithParam<SiteCase> {};

TEST_P(PublicSite, OnlyOurOwnAddressIsReplaced) {
    const auto& c = GetParam();
    EXPECT_EQ(platform::sdl::publicSiteUrl(c.url, "127.0.0.1:29443", "mirudan.example.com"),
              c.opened);
}

INSTANTIATE_TEST_SUITE_P(
    Links, PublicSite,
    testing::Values(SiteCase{"StorePage", "https://127.0.0.1:29443/android/index.html",
                             "https://mirudan.example.com/android/index.html"},
                    SiteCase{"QueryAndFragmentKept",
                             "https://127.0.0.1:29443/apple/privacy-policy.html?a=1&b=%2F#top",
                             "https://mirudan.example.com/apple/privacy-policy.html?a=1&b=%2F#top"},
                    SiteCase{"BareHost", "https://127.0.0.1:29443", "https://mirudan.example.com"},
                    SiteCase{"QueryRightAfterHost", "https://127.0.0.1:29443?x#y",
                             "https://mirudan.example.com?x#y"},
                    SiteCase{"SchemeInCapitals", "HTTPS://127.0.0.1:29443/index.html",
                             "https://mirudan.example.com/index.html"},
                    SiteCase{"OtherPort", "https://127.0.0.1:29444/android/index.html",
                             "https://127.0.0.1:29444/android/index.html"},
                    SiteCase{"NoPort", "https://127.0.0.1/android/index.html",
                             "https://127.0.0.1/android/index.html"},
                    SiteCase{"LongerPort", "https://127.0.0.1:294430/",
                             "https://127.0.0.1:294430/"},
                    SiteCase{"PlainHttp", "http://127.0.0.1:29443/android/index.html",
                             "http://127.0.0.1:29443/android/index.html"},
                    SiteCase{"OtherHost", "https://example.org/127.0.0.1:29443/",
                             "https://example.org/127.0.0.1:29443/"},
                    SiteCase{"OurAddressAsUserInfo", "https://127.0.0.1:29443@evil.com/",
                             "https://127.0.0.1:29443@evil.com/"},
                    SiteCase{"UserInfoBeforeOurAddress", "https://evil.com@127.0.0.1:29443/",
                             "https://evil.com@127.0.0.1:29443/"},
                    SiteCase{"BackslashAfterOurAddress", "https://127.0.0.1:29443\\@evil.com/",
                             "https://127.0.0.1:29443\\@evil.com/"},
                    SiteCase{"OurAddressAsSubdomain", "https://127.0.0.1:29443.evil.com/",
                             "https://127.0.0.1:29443.evil.com/"},
                    SiteCase{"NoSlashes", "https:127.0.0.1:29443/", "https:127.0.0.1:29443/"},
                    SiteCase{"ShareMessage", "twitter://post?message=https://127.0.0.1:29443/",
                             "twitter://post?message=https://127.0.0.1:29443/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PublicSiteUrl, NoOwnSiteRewritesNothing) {
    EXPECT_EQ(platform::sdl::publicSiteUrl("https://127.0.0.1:29443/", "", "mirudan.example.com"),
              "https://127.0.0.1:29443/");
}

// The stand-in programs of one test: xdg-mime answers for the schemes given, xdg-open
// logs its argument (and fails for URLs that contain "fail").
class Opener : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("mirudan-links-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    void installStandIns(const std::string& handledSchemes) {
        write("xdg-mime", "#!/bin/sh\ncase \"$3\" in\n" + handledSchemes +
                              ") echo some-app.desktop ;;\nesac\n");
        write("xdg-open",
              "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (dir_ / "opened").string() +
                  "'\necho 'xdg-open says something' >&2\ncase \"$1\" in *fail*) exit 4 ;; esac\n");
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name) << text;
        std::filesystem::permissions(dir_ / name, std::filesystem::perms::owner_all);
    }
    // What xdg-open was given, once `lines` have arrived (or after five seconds).
    std::string opened(int lines) {
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(dir_ / "opened");
            std::stringstream text;
            text << in.rdbuf();
            std::string s = text.str();
            if (std::count(s.begin(), s.end(), '\n') >= lines) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "(timed out)";
    }
    std::filesystem::path dir_;
    std::string oldPath_;
};

TEST_F(Opener, AppSchemeGoesToTheAppWhenHandledAndToTheWebOtherwise) {
    installStandIns("x-scheme-handler/line");
    platform::sdl::SystemLinks links;
    links.open("line://msg/text/?a b");
    EXPECT_EQ(opened(1), "line://msg/text/?a b\n");
    links.open("twitter://post?message=a b");
    EXPECT_EQ(opened(2), "line://msg/text/?a b\nhttps://twitter.com/intent/tweet?text=a%20b\n");
    // The game's own pages go byte for byte.
    links.open("https://h/android/privacy-policy.html?x=1#top");
    EXPECT_EQ(opened(3),
              "line://msg/text/?a b\nhttps://twitter.com/intent/tweet?text=a%20b\n"
              "https://h/android/privacy-policy.html?x=1#top\n");
}

TEST_F(Opener, LinkThatCannotBeOpenedIsSaidOnce) {
    installStandIns("none");
    platform::sdl::SystemLinks links;
    testing::internal::CaptureStderr();
    links.open("https://h/fail");
    opened(1);
    links.open("https://h/fail");
    opened(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        err, "mirudan: cannot open link 'https://h/fail': no program opens it (xdg-open exit 4)\n");
}

}  // namespace
