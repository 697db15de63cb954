// SPDX-License-Identifier: MIT
#pragma once

// Where an installed or moved program finds its data: next to its own executable
// first (bin/../share/mirudan/<what>), the build's own folders last.

#include <filesystem>
#include <string_view>

namespace data {

/// The folder `what` ("content", "sounds") of this installation: `<exe dir>/../share/mirudan/
/// <what>` when it exists, else `<exe dir>/<what>` when that exists (an unpacked folder), else
/// `fallback` (the source tree or the build tree this program was built in). Any thread.
std::filesystem::path findDataDir(std::string_view what, const std::filesystem::path& fallback);

/// The folder that holds the running executable; empty when it cannot be told.
std::filesystem::path executableDir();

}  // namespace data
