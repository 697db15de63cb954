// SPDX-License-Identifier: MIT
#pragma once

// The web engine as a module the game loads when it starts its views. WebKitGTK and the
// hundred-odd libraries under it take tens of milliseconds to load and relocate and tens
// of MB of memory: linked into the game, every start (even --version, even without web
// views) paid for them before its first frame.

#include <filesystem>
#include <string>
#include <vector>

#include "webkit_views.hpp"

namespace platform::webview {

/// The module's file name.
inline constexpr const char* kModuleFile = "libmirudan-webkit.so";

/// A loaded module's entry point, or why there is none.
struct Module {
    StartFunction start = nullptr;
    std::string error;
};

/// Loads the module from the first of `candidates` that exists; functions are bound at
/// their first call (binding all of the engine's at once costs more than loading it).
/// Never unloaded. Any thread.
Module loadModule(const std::vector<std::filesystem::path>& candidates);

}  // namespace platform::webview
