// SPDX-License-Identifier: MIT
#pragma once

// Links on the desktop: the system's opener (xdg-open on Linux), and the web share pages
// that stand in for the Twitter and LINE apps where no program handles their schemes.

#include <optional>
#include <string>
#include <string_view>

namespace platform::sdl {

/// `text` with every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) written as %XX.
std::string percentEncode(std::string_view text);

/// `text` with every valid %XX written as its byte; a '%' not followed by two hex digits
/// stays as it is.
std::string percentDecode(std::string_view text);

/// The service's web share page for a share URL of an app scheme ("twitter://post?message=…",
/// "line://msg/text/?…"), carrying the same message, percent-encoded as UTF-8; nothing for
/// any other URL.
std::optional<std::string> webShareFallback(std::string_view url);

/// The scheme of `url` in lower case ("twitter"), or empty when it has none.
std::string urlScheme(std::string_view url);

/// `url` with its authority `ownHost` ("127.0.0.1:PORT", the game's own copy of the site,
/// which only its web views trust) replaced by `publicHost`, path, query and fragment kept;
/// only for https with exactly that authority (no user info). Any other URL, or an empty
/// `ownHost`, comes back unchanged.
std::string publicSiteUrl(std::string_view url, std::string_view ownHost,
                          std::string_view publicHost);

/// Opens URLs with the system's opener, off the event thread: a share URL whose app is not
/// installed goes to the service's web page instead, a link to the game's own site goes to
/// the public one, and a link that cannot be opened is said once on stderr. Any thread.
class SystemLinks {
public:
    /// Links to `ownHost` are opened on `publicHost` (see publicSiteUrl); set before the
    /// first open.
    void setOwnSite(std::string ownHost, std::string publicHost);
    void open(const std::string& url);

private:
    std::string ownHost_, publicHost_;
};

}  // namespace platform::sdl
