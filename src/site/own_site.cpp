// SPDX-License-Identifier: MIT
#include "own_site.hpp"

#include "module_file.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace site {

SiteModule loadSiteModule(const std::vector<std::filesystem::path>& candidates) {
    auto found = data::loadModuleSymbol(candidates, kSiteModuleFile, kStartSiteSymbol,
                                        data::Binding::AtLoad);
    return {reinterpret_cast<StartOwnSite>(found.address), std::move(found.error)};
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
