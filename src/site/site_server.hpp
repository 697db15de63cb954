// SPDX-License-Identifier: MIT
#pragma once

// The maker's site over HTTPS: the ad pages, the store and privacy-policy pages and
// whatever else lies in one folder, served read-only. Runs on a thread of its own; it
// shares nothing with the game but the port it reports.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace site {

/// A certificate and its private key, both PEM.
struct CertificatePair {
    std::string certificatePem;
    std::string privateKeyPem;
};

/// A self-signed certificate for `host` (an IP address or a DNS name), kept in `folder` as
/// site-cert.pem and site-key.pem (the key readable by the owner only). An existing pair is
/// reused while it parses, names the host and has more than a day left; otherwise a fresh
/// one is made. Nullopt, with `error` set, when the folder cannot hold it.
[[nodiscard]] std::optional<CertificatePair> selfSignedCertificate(
    const std::filesystem::path& folder, const std::string& host, std::string& error);

/// How a server is set up.
struct ServerDef {
    /// The folder served; "/" serves its index.html.
    std::filesystem::path root;
    /// The browser build's folder, served under "/play/" from the same origin; empty:
    /// none.
    std::filesystem::path game;
    /// Loopback unless told otherwise.
    std::string bindAddress = "127.0.0.1";
    /// 0: a free port chosen by the system.
    int port = 0;
    /// A socket already bound and listening (the game reserves its port before the site
    /// starts; connections made meanwhile wait in its backlog), served instead of binding
    /// `port`. Taken over: closed when the server stops or does not start. -1: none.
    int listeningSocket = -1;
    CertificatePair certificate;
    /// Each request as one line on stderr.
    bool logRequests = false;
    /// Requests served at once. Each open connection holds a worker until its keep-alive
    /// ends, and a browser opens six at once while the game's files load; the game's own
    /// web views need far fewer.
    int workers = 16;
};

/// One running HTTPS server. Made by start(); stops and joins its thread when destroyed.
/// Any thread.
class Server {
public:
    /// Binds and starts serving; nullopt, with `error` set, when the root is not a folder,
    /// the certificate does not load or the address cannot be bound.
    [[nodiscard]] static std::unique_ptr<Server> start(const ServerDef& def, std::string& error);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    /// The port it listens on.
    [[nodiscard]] int port() const { return port_; }
    /// "address:port" ("[address]:port" for IPv6): the host part of the site's URLs.
    [[nodiscard]] std::string host() const;
    /// Stops serving (idempotent).
    void stop();

private:
    struct Impl;
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    std::string address_;
};

}  // namespace site
