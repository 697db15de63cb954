// SPDX-License-Identifier: MIT
#include "webkit_module.hpp"

#include <dlfcn.h>

#include <system_error>

namespace platform::webview {

Module loadModule(const std::vector<std::filesystem::path>& candidates) {
    Module module;
    std::string tried;
    for (const auto& path : candidates) {
        std::error_code ec;
        if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
            if (!path.empty()) tried += (tried.empty() ? "" : ", ") + path.string();
            continue;
        }
        void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            module.error = "cannot load " + path.string() + ": " + (why ? why : "no reason given");
            return module;
        }
        module.start = reinterpret_cast<StartFunction>(dlsym(handle, kStartSymbol));
        if (!module.start) module.error = path.string() + " has no " + kStartSymbol;
        return module;
    }
    module.error = std::string("no ") + kModuleFile + " (looked for " + tried + ")";
    return module;
}

}  // namespace platform::webview
