// SPDX-License-Identifier: MIT
#pragma once

// Pictures of the game without a window: the headless session plays a script or the
// first ticks of the title, and the software renderer draws the stage to a PNG.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "content/loader.hpp"

namespace desktop {

/// Where the compact copy of the content in `dirs` is kept: one file per set of folders
/// under $XDG_CACHE_HOME/mirudan (else ~/.cache/mirudan); empty when there is no such place.
std::filesystem::path contentCacheFile(const std::vector<std::filesystem::path>& dirs);

/// Loads the content with the game's checks, through its compact copy when that is
/// current (see content::loadDirectoriesCached); every error goes to `err`.
std::optional<content::Content> loadContent(const std::vector<std::filesystem::path>& dirs,
                                            std::ostream& err, content::CacheUse* use = nullptr);

/// What to picture.
struct ShotDef {
    std::filesystem::path out;     ///< the PNG to write
    std::filesystem::path script;  ///< a headless-runner script to play first; empty: none
    long long afterTicks = 0;      ///< ticks to run after the script (or after start)
    double scale = 1;              ///< output pixels per stage unit
    int supersample = 4;           ///< drawn at this many times the size, then filtered down
};

/// Plays and writes the picture. Returns 0, or 1 when the script failed or the PNG
/// could not be written, 2 for a bad script; messages go to `err`.
int takeScreenshot(const content::Content& content, const ShotDef& def, std::ostream& err);

}  // namespace desktop
