// SPDX-License-Identifier: MIT
#include "own_site.hpp"

#include <dlfcn.h>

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

}  // namespace site
