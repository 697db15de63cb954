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

// Whether `s` is valid UTF-8 without control characters: C0, DEL, C1 (U+0080 to
// U+009F, U+0085 among them) and the line and paragraph separators U+2028 and U+2029,
// any of which could end or hide part of the URL for a looser parser downstream.
bool cleanText(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
        unsigned char c = b(0);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f) return false;
            ++i;
            continue;
        }
        std::size_t n = c >= 0xc2 && c <= 0xdf   ? 2
                        : c >= 0xe0 && c <= 0xef ? 3
                        : c >= 0xf0 && c <= 0xf4 ? 4
                                                 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((b(k) & 0xc0) != 0x80) return false;
        }
        if ((c == 0xe0 && b(1) < 0xa0) || (c == 0xed && b(1) >= 0xa0) ||
            (c == 0xf0 && b(1) < 0x90) || (c == 0xf4 && b(1) >= 0x90))
            return false;                             // overlong, surrogate, too high
        if (c == 0xc2 && b(1) <= 0x9f) return false;  // C1
        if (c == 0xe2 && b(1) == 0x80 && (b(2) == 0xa8 || b(2) == 0xa9)) return false;
        i += n;
    }
    return true;
}

// The host of an authority "user:pass@host:port" (IPv6 in brackets), or empty.
std::string_view hostOf(std::string_view authority) {
    auto at = authority.rfind('@');
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (host.starts_with('[')) {
        auto close = host.find(']');
        return close == std::string_view::npos ? std::string_view{} : host.substr(1, close - 1);
    }
    return host.substr(0, host.find(':'));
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
    if (url.size() > kMaxHandOffUrlBytes || !cleanText(url)) return std::nullopt;
    auto scheme = urlScheme(url);
    if (!scheme) return std::nullopt;
    std::string_view rest = url.substr(scheme->size() + 1);
    if (*scheme == "http" || *scheme == "https") {
        if (!rest.starts_with("//")) return std::nullopt;
        rest.remove_prefix(2);
        auto hostEnd = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, hostEnd);
        if (authority.empty() || authority.find_first_of(" \\") != std::string_view::npos ||
            hostOf(authority).empty()) {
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
