// SPDX-License-Identifier: MIT
// The ad link hand-off beyond the schemes: hosts, Unicode controls, length, and hosts
// that mislead, which are the browser's to show.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game/ads/link_policy.hpp"

namespace {

TEST(LinkHandOffFilter, RefusesWhatALooserParserCouldMisreadAndPassesTheRestUnchanged) {
    const std::string longPath(game::kMaxHandOffUrlBytes - std::string("https://a.example/").size(),
                               'p');
    const std::pair<std::string, bool> cases[] = {
        // No host: only a user, only a port, only brackets.
        {"https://user@/x", false},
        {"https://:8080/x", false},
        {"https://user:pw@:443/x", false},
        {"http://[]/x", false},
        {"https://@", false},
        // With a host in any of those forms.
        {"https://user@a.example/x", true},
        {"https://a.example:8080/x", true},
        {"http://[::1]:8080/x", true},
        // C1 controls, the line and paragraph separators, and bytes that are not UTF-8.
        {"https://a.example/\xc2\x85x", false},      // U+0085 NEXT LINE
        {"https://a.example/\xc2\x80", false},       // U+0080
        {"https://a.example/\xc2\x9f", false},       // U+009F
        {"https://a.example/\xe2\x80\xa8x", false},  // U+2028
        {"https://a.example/\xe2\x80\xa9x", false},  // U+2029
        {"https://a.example/\xff", false},
        {"https://a.example/\xc0\xaf", false},             // an overlong '/'
        {"https://a.example/\xed\xa0\x80", false},         // a surrogate
        {"https://a.example/\xe3\x81", false},             // cut short
        {"https://a.example/\xc2\xa0\xe3\x81\x82", true},  // U+00A0 and あ are text
        {"https://a.example/\xe2\x80\xa7", true},          // U+2027, next to the separators
        // Length: up to the limit passes, one byte more does not; a 100 KB URL does not.
        {"https://a.example/" + longPath, true},
        {"https://a.example/" + longPath + "p", false},
        {"https://a.example/" + std::string(100000, 'p'), false},
        {"market://details?id=" + std::string(game::kMaxHandOffUrlBytes, 'x'), false},
    };
    for (const auto& [url, passes] : cases) {
        auto got = game::safeHandOffUrl(url);
        EXPECT_EQ(got.has_value(), passes) << url.substr(0, 80);
        if (got) {
            EXPECT_EQ(*got, url) << "handed on unchanged";
        }
    }
}

// The game does not judge hosts: what a misleading address really leads to is shown by
// the browser, and rewriting it would only hide that.
TEST(LinkHandOffFilter, MisleadingHostsAreHandedOnExactlyAsGiven) {
    const char* const cases[] = {
        "https://user@evil.example",
        "https://www.bank.example@evil.example/login",
        "https://bank.example.evil.example/",
        "https://xn--80ak6aa92e.example/",  // punycode
        "https://\xd0\xb0pple.example/",    // a Cyrillic 'а' for the Latin 'a'
        "https://EVIL.Example/Path?Q=1",    // case is kept
        "https://evil.example%2F@bank.example/",
    };
    for (const char* url : cases) EXPECT_EQ(game::safeHandOffUrl(url), std::string(url)) << url;
}

}  // namespace
