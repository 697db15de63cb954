// SPDX-License-Identifier: MIT
// The module's side of own_site.hpp: the site server and OpenSSL live here.
#include "own_site.hpp"
#include "site_server.hpp"

#include <unistd.h>

namespace site {
namespace {

class RunningSite final : public OwnSite {
public:
    RunningSite(std::unique_ptr<Server> server, std::string pem)
        : server_(std::move(server)), pem_(std::move(pem)) {}
    std::string host() const override { return server_->host(); }
    std::string certificatePem() const override { return pem_; }

private:
    std::unique_ptr<Server> server_;
    std::string pem_;
};

}  // namespace
}  // namespace site

extern "C" __attribute__((visibility("default"))) site::OwnSite* mirudan_site_start(
    const site::OwnSiteDef& def, std::string& warning, std::string& error) {
    auto pair = site::selfSignedCertificate(def.certificateFolder, def.address, warning);
    if (!pair) {
        if (def.listeningSocket >= 0) ::close(def.listeningSocket);
        error = warning;
        warning.clear();
        return nullptr;
    }
    site::ServerDef server;
    server.root = def.root;
    server.bindAddress = def.address;
    server.certificate = *pair;
    server.workers = def.workers;
    server.listeningSocket = def.listeningSocket;
    auto running = site::Server::start(server, error);
    if (!running) return nullptr;
    return new site::RunningSite(std::move(running), pair->certificatePem);
}
