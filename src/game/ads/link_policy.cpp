// SPDX-License-Identifier: MIT
#include "game/ads/link_policy.hpp"

namespace game {

namespace {

bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trimmed(std::string_view url) {
    while (!url.empty() && isBlank(url.front())) url.remove_prefix(1);
    while (!url.empty() && isBlank(url.back())) url.remove_suffix(1);
    return url;
}

}  // namespace

std::optional<std::string> urlScheme(std::string_view url) {
    while (!url.empty() && isBlank(url.front())) url.remove_prefix(1);
    if (url.empty() || !isAlpha(url.front())) return std::nullopt;
    std::string scheme;
    for (char c : url) {
        if (c == ':') return scheme;
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        scheme.push_back(lower(c));
    }
    return std::nullopt;  // no ':' at all: a relative reference, not a scheme
}

std::optional<std::string> safeHandOffUrl(std::string_view url) {
    url = trimmed(url);
    for (char c : url) {
        // A tab or line break inside could hide a scheme from a looser parser downstream.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    }
    auto scheme = urlScheme(url);
    if (!scheme) return std::nullopt;
    std::string_view rest = url.substr(scheme->size() + 1);
    if (*scheme == "http" || *scheme == "https") {
        if (!rest.starts_with("//")) return std::nullopt;
        rest.remove_prefix(2);
        auto hostEnd = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, hostEnd);
        if (authority.empty() || authority.find_first_of(" \\") != std::string_view::npos) {
            return std::nullopt;
        }
        return std::string(url);
    }
    if (*scheme == "market" || *scheme == "itms-apps") {
        if (rest.empty()) return std::nullopt;
        return std::string(url);
    }
    return std::nullopt;
}

}  // namespace game
