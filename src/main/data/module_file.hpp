// SPDX-License-Identifier: MIT
// Loading one function from a module file of ours (the web engine's, the site's): the first
// of a list of candidate paths that exists is the one, and a load that fails says why.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace data {

/// How the module's own references to libraries are bound: at their first call (cheaper for
/// a module over a large library) or all at once as it loads.
enum class Binding { AtFirstCall, AtLoad };

/// The address of `symbol` in the module, or null and the error that says why: a candidate
/// that would not load, a module without the symbol, or none found (naming where it looked).
struct ModuleSymbol {
    void* address = nullptr;
    std::string error;
};

/// Loads the first of `candidates` that is a file (empty ones are skipped) and looks up
/// `symbol`; `fileName` names the module in the error when none exists. Never unloaded.
/// Any thread.
ModuleSymbol loadModuleSymbol(const std::vector<std::filesystem::path>& candidates,
                              const std::string& fileName, const char* symbol, Binding binding);

}  // namespace data
