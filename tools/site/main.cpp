// SPDX-License-Identifier: MIT
// mirudan-site: the maker's site served alone over HTTPS, for developing the ad and site
// pages in a browser and for serving them (and the web build) from one origin.

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "data_dirs.hpp"
#include "site_server.hpp"

namespace {

const char* kUsage =
    "usage: mirudan-site [options]\n"
    "  Serves a site folder over HTTPS until stopped (Ctrl+C or SIGTERM). Prints one line,\n"
    "  \"serving https://HOST:PORT/ from DIR\", once it listens.\n"
    "\n"
    "options:\n"
    "  --root DIR        the folder served (default: the source tree's content/site)\n"
    "  --game DIR        the browser build (build/web) served under /play/ as well\n"
    "  --port N          the port, 1-65535; 0 lets the system choose (default 8443)\n"
    "  --bind ADDR       the address listened on (default 127.0.0.1, loopback only)\n"
    "  --cert FILE       the certificate (PEM); with --key\n"
    "  --key FILE        its private key (PEM); with --cert\n"
    "  --cert-dir DIR    without --cert: where the self-signed certificate for the bound\n"
    "                    address is kept, made at first start (default: the current\n"
    "                    folder's .mirudan-site/)\n"
    "  --log             each request as one line on stderr\n"
    "  --help, --version\n";

int usageError(const std::string& message) {
    std::cerr << "mirudan-site: " << message << "\n(see mirudan-site --help)\n";
    return 2;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

int main(int argc, char** argv) {
    site::ServerDef def;
    def.root = data::findDataDir("content", MIRUDAN_CONTENT_DIR) / "site";
    def.port = 8443;
    std::string certFile, keyFile;
    std::filesystem::path certDir = ".mirudan-site";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "mirudan-site " << MIRUDAN_VERSION << "\n";
            return 0;
        }
        if (arg == "--log") {
            def.logRequests = true;
            continue;
        }
        if (arg != "--root" && arg != "--game" && arg != "--port" && arg != "--bind" &&
            arg != "--cert" && arg != "--key" && arg != "--cert-dir")
            return usageError("unknown argument '" + arg + "'");
        if (i + 1 >= argc) return usageError("'" + arg + "' needs a value");
        std::string v = argv[++i];
        if (arg == "--root") {
            def.root = v;
        } else if (arg == "--game") {
            def.game = v;
        } else if (arg == "--port") {
            char* end = nullptr;
            long port = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || port < 0 || port > 65535)
                return usageError("'--port' wants a number from 0 to 65535, got '" + v + "'");
            def.port = static_cast<int>(port);
        } else if (arg == "--bind") {
            if (v.empty()) return usageError("'--bind' wants an address");
            def.bindAddress = v;
        } else if (arg == "--cert") {
            certFile = v;
        } else if (arg == "--key") {
            keyFile = v;
        } else {
            certDir = v;
        }
    }
    if (certFile.empty() != keyFile.empty()) return usageError("'--cert' and '--key' go together");

    std::string error;
    if (!certFile.empty()) {
        auto cert = readFile(certFile);
        auto key = readFile(keyFile);
        if (!cert) return usageError("cannot read the certificate '" + certFile + "'");
        if (!key) return usageError("cannot read the key '" + keyFile + "'");
        def.certificate = {*cert, *key};
    } else {
        auto made = site::selfSignedCertificate(certDir, def.bindAddress, error);
        if (!made) {
            std::cerr << "mirudan-site: " << error << "\n";
            return 1;
        }
        if (!error.empty()) std::cerr << "mirudan-site: " << error << "\n";
        def.certificate = *made;
    }

    // Block the stop signals before the server's threads start, so only this one sees them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    error.clear();
    auto server = site::Server::start(def, error);
    if (!server) {
        std::cerr << "mirudan-site: " << error << "\n";
        return 1;
    }
    std::cout << "serving https://" << server->host() << "/ from " << def.root.string();
    if (!def.game.empty()) std::cout << " and /play/ from " << def.game.string();
    std::cout << std::endl;
    int signal = 0;
    sigwait(&stops, &signal);
    server->stop();
    return 0;
}
