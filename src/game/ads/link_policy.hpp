// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace game {

/// The scheme of a URL, lower-cased, after leading blanks and control characters are
/// skipped: letters first, then letters, digits, '+', '-' or '.', ended by ':'.
/// Nullopt for text that has no scheme of that form.
[[nodiscard]] std::optional<std::string> urlScheme(std::string_view url);

/// The longest URL handed on, in bytes. Browsers take more (Chrome up to 2 MB), but web
/// servers commonly refuse request lines over 8 KB (Apache's default limit is 8190 bytes),
/// so no real ad link is longer.
inline constexpr std::size_t kMaxHandOffUrlBytes = 8192;

/// The address an ad's tapped link may be handed to the system as, or nullopt when it must
/// be dropped. Only web pages (http, https with a host) and the two store schemes (market,
/// itms-apps) pass; javascript:, file:, data:, intent: and everything unknown or malformed
/// does not: control characters inside (C0, DEL, C1 such as U+0085, the line and
/// paragraph separators U+2028 and U+2029), bytes that are not UTF-8, no scheme, no host
/// ("https://user@/x", "https://:8080/x"), over kMaxHandOffUrlBytes. The scheme is compared
/// lower-cased; the host is not judged: a misleading one ("https://user@evil.example",
/// a look-alike in another script) is handed on unchanged, since the browser shows the
/// real host. Surrounding blanks are trimmed from what is returned, nothing else changes.
[[nodiscard]] std::optional<std::string> safeHandOffUrl(std::string_view url);

}  // namespace game
