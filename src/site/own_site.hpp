// SPDX-License-Identifier: MIT
#pragma once

// The desktop game's own copy of the site, as a module the game loads when it starts the
// site. The site links OpenSSL, whose libraries map a few MB into every process that
// loads them; a game without web views never starts the site, so it never maps them.

#include <filesystem>
#include <string>
#include <vector>

namespace site {

/// How the game's own copy is set up.
struct OwnSiteDef {
    /// The folder served.
    std::filesystem::path root;
    /// Where its self-signed certificate is kept.
    std::filesystem::path certificateFolder;
    std::string address = "127.0.0.1";
    /// At most three views load at once (a screen's banner and panel, the exit dialog's
    /// panel); each worker also keeps a heap of its own.
    int workers = 6;
    /// A socket from listenOnLoopback(), served instead of binding one (its port is the
    /// host's); taken over: closed when the site stops or does not start. -1: none.
    int listeningSocket = -1;
};

/// A socket listening on 127.0.0.1 at a port the system picks, made without the module:
/// the game knows its site's address at once and starts the site itself later; what
/// connects meanwhile waits in the backlog. Close-on-exec.
struct LoopbackSocket {
    int fd = -1;  // -1: none, `error` says why
    int port = 0;
    std::string error;
};
LoopbackSocket listenOnLoopback();

/// The running copy; stops serving when destroyed.
class OwnSite {
public:
    virtual ~OwnSite() = default;
    /// "address:port".
    [[nodiscard]] virtual std::string host() const = 0;
    /// The certificate it serves, PEM: only the game's views trust it.
    [[nodiscard]] virtual std::string certificatePem() const = 0;
};

/// Makes or reuses the certificate and starts serving. Null, with `error` set, when it
/// does not start; `warning` is set when it started but something is worth saying.
using StartOwnSite = OwnSite* (*)(const OwnSiteDef& def, std::string& warning, std::string& error);
inline constexpr const char* kSiteModuleFile = "libmirudan-site.so";
inline constexpr const char* kStartSiteSymbol = "mirudan_site_start";

/// A loaded module's entry point, or why there is none.
struct SiteModule {
    StartOwnSite start = nullptr;
    std::string error;
};

/// Loads the module from the first of `candidates` that exists. Never unloaded. Any
/// thread.
SiteModule loadSiteModule(const std::vector<std::filesystem::path>& candidates);

}  // namespace site
