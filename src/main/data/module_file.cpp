// SPDX-License-Identifier: MIT
#include "module_file.hpp"

#include <dlfcn.h>

#include <system_error>

namespace data {

ModuleSymbol loadModuleSymbol(const std::vector<std::filesystem::path>& candidates,
                              const std::string& fileName, const char* symbol, Binding binding) {
    ModuleSymbol found;
    std::string tried;
    for (const auto& path : candidates) {
        std::error_code ec;
        if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
            if (!path.empty()) tried += (tried.empty() ? "" : ", ") + path.string();
            continue;
        }
        const int mode = (binding == Binding::AtLoad ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL;
        void* handle = dlopen(path.c_str(), mode);
        if (!handle) {
            const char* why = dlerror();
            found.error = "cannot load " + path.string() + ": " + (why ? why : "no reason given");
            return found;
        }
        found.address = dlsym(handle, symbol);
        if (!found.address) found.error = path.string() + " has no " + symbol;
        return found;
    }
    found.error = "no " + fileName + " (looked for " + tried + ")";
    return found;
}

}  // namespace data
