// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "game/context.hpp"

namespace game {

/// Whether the device maker string names iOS: "iOS" anywhere, exact letter case.
/// Every other platform is treated as Android.
[[nodiscard]] bool isIOS(std::string_view maker);

/// Where a share message goes.
enum class ShareTarget { Twitter, Line };
/// Which screen shares: the title ("までクリア！ ") or the result ("クリア！ ").
enum class ShareKind { Title, Result };
/// The maker's site pages.
enum class SitePage { Store, PrivacyPolicy };

/// The share URL for a platform, built from its parts with nothing escaped but the
/// full-width number sign of the Android tag.
[[nodiscard]] std::string composeShareUrl(std::string_view siteHost, bool ios, ShareTarget target,
                                          ShareKind kind, std::string_view levelText);
/// "https://" + host + the page's path for the platform.
[[nodiscard]] std::string composeSitePageUrl(std::string_view siteHost, bool ios, SitePage page);

/// Every outward link apart from the ads, for the device the game runs on.
/// Holds the context by reference; event thread only.
class ShareLinks {
public:
    explicit ShareLinks(Context& context) : context_(context) {}

    /// The share URL for this device's platform.
    [[nodiscard]] std::string shareUrl(ShareTarget target, ShareKind kind,
                                       std::string_view levelText) const;
    /// The site page for this device's platform.
    [[nodiscard]] std::string sitePageUrl(SitePage page) const;
    /// Hands the URL to the system with the window target "_self"; reports nothing.
    void openLink(const std::string& url) const;

private:
    [[nodiscard]] bool ios() const;
    Context& context_;
};

}  // namespace game
