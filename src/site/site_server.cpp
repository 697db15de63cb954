// SPDX-License-Identifier: MIT
#include "site_server.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace site {

namespace {

// Frees OpenSSL objects at the end of a scope.
struct Freer {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Freer>;

std::string pem(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

Owned<X509> readCertificate(const std::string& text) {
    Owned<BIO> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    return Owned<X509>(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}
Owned<EVP_PKEY> readKey(const std::string& text) {
    Owned<BIO> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    return Owned<EVP_PKEY>(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                               : nullptr);
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool isIpAddress(const std::string& host) {
    return host.find_first_not_of("0123456789.") == std::string::npos ||
           host.find(':') != std::string::npos;
}

// Whether a kept pair still serves: both parse, they belong together, the host is named
// and more than a day is left.
bool stillGood(const CertificatePair& pair, const std::string& host) {
    Owned<X509> cert = readCertificate(pair.certificatePem);
    Owned<EVP_PKEY> key = readKey(pair.privateKeyPem);
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1) return false;
    bool named = isIpAddress(host)
                     ? X509_check_ip_asc(cert.get(), host.c_str(), 0) == 1
                     : X509_check_host(cert.get(), host.c_str(), host.size(), 0, nullptr) == 1;
    if (!named) return false;
    time_t tomorrow = time(nullptr) + 24 * 3600;
    return X509_cmp_time(X509_get0_notAfter(cert.get()), &tomorrow) > 0;
}

std::optional<CertificatePair> makeCertificate(const std::string& host, std::string& error) {
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    Owned<X509> cert(X509_new());
    if (!key || !cert) {
        error = "cannot make a key";
        return std::nullopt;
    }
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    std::FILE* random = std::fopen("/dev/urandom", "rb");
    bool gotSerial = random && std::fread(serial, 1, sizeof serial, random) == sizeof serial;
    if (random) std::fclose(random);
    if (!gotSerial) {
        error = "cannot read /dev/urandom";
        return std::nullopt;
    }
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("mirudan local site"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    std::string san = (isIpAddress(host) ? "IP:" : "DNS:") + host;
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, san.c_str()},
                              std::pair{NID_basic_constraints, "critical,CA:FALSE"},
                              std::pair{NID_ext_key_usage, "serverAuth"}}) {
        Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
        if (!ext || !X509_add_ext(cert.get(), ext.get(), -1)) {
            error = "cannot name the host in the certificate";
            return std::nullopt;
        }
    }
    if (!X509_sign(cert.get(), key.get(), EVP_sha256())) {
        error = "cannot sign the certificate";
        return std::nullopt;
    }
    Owned<BIO> certOut(BIO_new(BIO_s_mem())), keyOut(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(certOut.get(), cert.get());
    PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return CertificatePair{pem(certOut.get()), pem(keyOut.get())};
}

bool writePrivate(const std::filesystem::path& path, const std::string& bytes, bool secret) {
    std::filesystem::path temp = path;
    temp += ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        if (secret) ::chmod(temp.c_str(), 0600);
        out << bytes;
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

}  // namespace

std::optional<CertificatePair> selfSignedCertificate(const std::filesystem::path& folder,
                                                     const std::string& host, std::string& error) {
    auto certPath = folder / "site-cert.pem", keyPath = folder / "site-key.pem";
    auto certText = readFile(certPath), keyText = readFile(keyPath);
    if (certText && keyText) {
        CertificatePair kept{*certText, *keyText};
        if (stillGood(kept, host)) return kept;
    }
    auto made = makeCertificate(host, error);
    if (!made) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !writePrivate(keyPath, made->privateKeyPem, true) ||
        !writePrivate(certPath, made->certificatePem, false)) {
        // Serve anyway with the fresh pair; the next start makes another.
        error = "cannot keep the certificate in '" + folder.string() + "'";
    }
    return made;
}

namespace {

// An HTTPS server that can serve on a socket bound before it was made.
class AdoptingServer final : public httplib::SSLServer {
public:
    using SSLServer::SSLServer;
    void adopt(int socket) { svr_sock_ = socket; }
};

// Closes a socket handed over to a server that did not take it.
struct SocketGuard {
    int fd = -1;
    ~SocketGuard() {
        if (fd >= 0) ::close(fd);
    }
};

int localPort(int socket) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

}  // namespace

struct Server::Impl {
    std::unique_ptr<AdoptingServer> server;
    std::thread thread;
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() {
    stop();
}

std::string Server::host() const {
    bool v6 = address_.find(':') != std::string::npos;
    return (v6 ? "[" + address_ + "]" : address_) + ":" + std::to_string(port_);
}

void Server::stop() {
    if (!impl_) return;
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::unique_ptr<Server> Server::start(const ServerDef& def, std::string& error) {
    SocketGuard given{def.listeningSocket};
    std::error_code ec;
    if (!std::filesystem::is_directory(def.root, ec)) {
        error = "site folder '" + def.root.string() + "' is not a folder";
        return nullptr;
    }
    Owned<X509> cert = readCertificate(def.certificate.certificatePem);
    Owned<EVP_PKEY> key = readKey(def.certificate.privateKeyPem);
    if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1) {
        error = "the certificate or its key does not load";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->server = std::make_unique<AdoptingServer>(cert.get(), key.get());
    if (!impl->server->is_valid()) {
        error = "cannot set up TLS";
        return nullptr;
    }
    AdoptingServer& server = *impl->server;
    // A short keep-alive, so idle connections hand their worker back quickly.
    server.new_task_queue = [workers = def.workers] { return new httplib::ThreadPool(workers); };
    server.set_keep_alive_timeout(1);
    // Headers and body go out as separate TLS records: without this, Nagle's algorithm holds
    // the second one until the client's delayed ACK, 40 ms on every answer.
    server.set_tcp_nodelay(true);
    server.set_read_timeout(10);
    server.set_write_timeout(10);
    server.set_payload_max_length(64 * 1024);
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                {"Cache-Control", "no-cache"},
                                {"Referrer-Policy", "no-referrer"}});
    // Pages only: nothing takes a body.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "GET" || req.method == "HEAD")
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 405;
        res.set_header("Allow", "GET, HEAD");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        std::string text = std::to_string(res.status) + (res.status == 404 ? " Not Found" : "");
        res.set_content(
            "<!DOCTYPE html><meta charset=\"utf-8\"><title>" + text + "</title><p>" + text + "\n",
            "text/html; charset=utf-8");
    });
    for (auto [ext, type] :
         {std::pair{"html", "text/html; charset=utf-8"},
          std::pair{"css", "text/css; charset=utf-8"}, std::pair{"svg", "image/svg+xml"},
          std::pair{"js", "text/javascript; charset=utf-8"}, std::pair{"json", "application/json"},
          std::pair{"wasm", "application/wasm"}, std::pair{"data", "application/octet-stream"},
          std::pair{"woff2", "font/woff2"}, std::pair{"mp3", "audio/mpeg"},
          std::pair{"png", "image/png"}, std::pair{"webmanifest", "application/manifest+json"}})
        server.set_file_extension_and_mimetype_mapping(ext, type);
    if (!def.game.empty()) {
        if (!std::filesystem::is_directory(def.game, ec)) {
            error = "game folder '" + def.game.string() + "' is not a folder";
            return nullptr;
        }
        if (!server.set_mount_point("/play", def.game.string())) {
            error = "cannot serve '" + def.game.string() + "'";
            return nullptr;
        }
    }
    if (!server.set_mount_point("/", def.root.string())) {
        error = "cannot serve '" + def.root.string() + "'";
        return nullptr;
    }
    if (def.logRequests)
        server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "mirudan-site: %s %s %d\n", req.method.c_str(), req.path.c_str(),
                         res.status);
        });
    int port = def.port;
    if (given.fd >= 0) {
        // Answers go out at once, as on a socket the server binds itself (accepted
        // sockets inherit it).
        int on = 1;
        ::setsockopt(given.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        port = localPort(given.fd);
        if (port > 0) {
            server.adopt(given.fd);
            given.fd = -1;
        }
    } else if (port == 0) {
        port = server.bind_to_any_port(def.bindAddress);
        if (port < 0) port = 0;
    } else if (!server.bind_to_port(def.bindAddress, port)) {
        port = 0;
    }
    if (port <= 0) {
        error = "cannot listen on " + def.bindAddress + ":" +
                (def.port ? std::to_string(def.port) : std::string("a free port"));
        return nullptr;
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    impl->thread = std::thread([&server, ended] {
        server.listen_after_bind();
        *ended = true;
    });
    // stop() only reaches a server that is running: wait for its loop, or a stop that comes
    // first leaves the thread blocked in accept() for ever.
    while (!server.is_running() && !*ended) std::this_thread::yield();
    std::unique_ptr<Server> result(new Server(std::move(impl)));
    result->port_ = port;
    result->address_ = def.bindAddress;
    return result;
}

}  // namespace site
