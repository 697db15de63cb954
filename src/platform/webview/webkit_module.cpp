// SPDX-License-Identifier: MIT
#include "webkit_module.hpp"

#include "module_file.hpp"

namespace platform::webview {

Module loadModule(const std::vector<std::filesystem::path>& candidates) {
    auto found =
        data::loadModuleSymbol(candidates, kModuleFile, kStartSymbol, data::Binding::AtFirstCall);
    return {reinterpret_cast<StartFunction>(found.address), std::move(found.error)};
}

}  // namespace platform::webview
