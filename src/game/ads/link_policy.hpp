// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace game {

/// The scheme of a URL, lower-cased, after leading blanks and control characters are
/// skipped: letters first, then letters, digits, '+', '-' or '.', ended by ':'.
/// Nullopt for text that has no scheme of that form.
[[nodiscard]] std::optional<std::string> urlScheme(std::string_view url);

/// The address an ad's tapped link may be handed to the system as, or nullopt when it must
/// be dropped. Only web pages (http, https with a host) and the two store schemes (market,
/// itms-apps) pass; javascript:, file:, data:, intent: and everything unknown or malformed
/// (control characters inside, no scheme, an empty host) do not. Surrounding blanks are
/// trimmed from what is returned.
[[nodiscard]] std::optional<std::string> safeHandOffUrl(std::string_view url);

}  // namespace game
