// SPDX-License-Identifier: MIT
#include "game/share/share_links.hpp"

namespace game {

bool isIOS(std::string_view maker) {
    return maker.find("iOS") != std::string_view::npos;
}

namespace {

std::string_view storePath(bool ios) {
    return ios ? "/apple/index.html" : "/android/index.html";
}

}  // namespace

std::string composeShareUrl(std::string_view siteHost, bool ios, ShareTarget target, ShareKind kind,
                            std::string_view levelText) {
    std::string message = "「ミルダン」レベル";
    message += levelText;
    message += kind == ShareKind::Title ? "までクリア！ " : "クリア！ ";
    message += "http://";
    message += siteHost;
    message += storePath(ios);
    if (target == ShareTarget::Line) return "line://msg/text/?" + message;
    // The Android tag carries the full-width number sign percent-encoded, lower-case hex.
    return "twitter://post?message=" + message + (ios ? " #ゾルト" : " %ef%bc%83ゾルト");
}

std::string composeSitePageUrl(std::string_view siteHost, bool ios, SitePage page) {
    std::string url = "https://";
    url += siteHost;
    if (page == SitePage::Store) {
        url += storePath(ios);
    } else {
        url += ios ? "/apple/privacy-policy.html" : "/android/privacy-policy.html";
    }
    return url;
}

bool ShareLinks::ios() const {
    return isIOS(context_.services.device.maker());
}

std::string ShareLinks::shareUrl(ShareTarget target, ShareKind kind,
                                 std::string_view levelText) const {
    return composeShareUrl(context_.settings.siteHost, ios(), target, kind, levelText);
}

std::string ShareLinks::sitePageUrl(SitePage page) const {
    return composeSitePageUrl(context_.settings.siteHost, ios(), page);
}

void ShareLinks::openLink(const std::string& url) const {
    context_.services.links.open(url, std::string("_self"));
}

}  // namespace game
