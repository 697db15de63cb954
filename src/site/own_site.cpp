// SPDX-License-Identifier: MIT
#include "own_site.hpp"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <system_error>

namespace site {

SiteModule loadSiteModule(const std::vector<std::filesystem::path>& candidates) {
    SiteModule module;
    std::string tried;
    for (const auto& path : candidates) {
        std::error_code ec;
        if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
            if (!path.empty()) tried += (tried.empty() ? "" : ", ") + path.string();
            continue;
        }
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            module.error = "cannot load " + path.string() + ": " + (why ? why : "no reason given");
            return module;
        }
        module.start = reinterpret_cast<StartOwnSite>(dlsym(handle, kStartSiteSymbol));
        if (!module.start) module.error = path.string() + " has no " + kStartSiteSymbol;
        return module;
    }
    module.error = std::string("no ") + kSiteModuleFile + " (looked for " + tried + ")";
    return module;
}

LoopbackSocket listenOnLoopback() {
    LoopbackSocket made;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        made.error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return made;
    }
    made.fd = fd;
    made.port = ntohs(address.sin_port);
    return made;
}

}  // namespace site
