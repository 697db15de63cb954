// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clip/clip_def.hpp"

namespace content {

/// The game-wide settings of settings.json.
struct Settings {
    int frameRate = 60;
    double stageWidth = 640, stageHeight = 960;
    std::string root = "AppRoot";               ///< id of the outermost clip
    std::string font;                           ///< font file path or family
    std::map<std::string, std::string> sounds;  ///< sound name -> file name
    friend bool operator==(const Settings&, const Settings&) = default;
};

/// Everything the content holds, ready to build scenes from. Plain data; copy freely.
struct Content {
    clip::Library library;
    Settings settings;
    /// Which file defined each clip id (for error messages).
    std::map<std::string, std::string> clipFiles;
    /// The settings file that was read; empty when the defaults are in use.
    std::string settingsFile;
    /// Number of content files read (settings included).
    int fileCount = 0;
    friend bool operator==(const Content&, const Content&) = default;
};

/// One mistake in the content: the file, the place in it and what was expected.
struct Error {
    std::string file;
    std::string pointer;       ///< JSON pointer ("/clips/Box/layers/0/frames"); empty = the file
    int line = 0, column = 0;  ///< 1-based; 0 when unknown
    std::string message;
    /// "file:line:col: pointer: message", or "file: pointer: message" without a line;
    /// the pointer part is left out when it is empty.
    [[nodiscard]] std::string format() const;
    friend bool operator==(const Error&, const Error&) = default;
};

/// The outcome of a load: the content when there was no error, and every error found.
struct LoadResult {
    std::optional<Content> content;
    std::vector<Error> errors;
    [[nodiscard]] bool ok() const { return content.has_value() && errors.empty(); }
};

/// Extra checks over a loaded library, one problem each, reported at the definition and
/// the place inside it that the problem names. The game's controller requirements
/// (game::checkControllers) are passed in this way, so content does not depend on the game.
using ExtraCheck = std::function<std::vector<clip::DefProblem>(const clip::Library&)>;

/// Every *.json under each directory (recursively, skipping schema/), in sorted path order;
/// clip ids in a later directory replace the same ids of an earlier one (test fixtures override
/// real content this way); a duplicate id within one directory is an error. settings.json is the
/// settings file (a later one replaces the keys it names). The merged content is validated (see
/// `validate`), `extra` included, and every error of every file is collected. Never throws.
/// Call from any one thread; it shares no state.
LoadResult loadDirectories(const std::vector<std::filesystem::path>& dirs,
                           const ExtraCheck& extra = {});

/// How loadDirectoriesCached came by its content.
enum class CacheUse {
    Read,       ///< from the compact copy
    Written,    ///< from the JSON, and the compact copy was (re)written
    NotWritten  ///< from the JSON only: it has errors, or the copy could not be written
};

/// loadDirectories through a compact copy of the content kept in `cacheFile`. The copy is
/// used only when it is whole and was written by this very program from content files
/// with the same paths and bytes (a hash over all of them, schemas included); otherwise
/// the JSON is loaded as by loadDirectories, with all its errors, and content without an
/// error replaces the copy. A copy that cannot be read or written is no error. One file
/// serves one `extra`: the same check every time.
LoadResult loadDirectoriesCached(const std::vector<std::filesystem::path>& dirs,
                                 const ExtraCheck& extra, const std::filesystem::path& cacheFile,
                                 CacheUse* use = nullptr);

/// One content file from text (for tests), validated as a whole library on its own; its
/// "$schema" path is not followed. A name ending in "settings.json" reads it as settings.
LoadResult loadString(std::string_view json, std::string_view fileName = "<string>",
                      const ExtraCheck& extra = {});

/// Cross checks over a whole library: every referenced clip id exists (a "{key}" placeholder
/// id is checked for every value of that prop found on the definition and on its instances),
/// frames and labels in range, keyframes inside the layer span and increasing, one child per
/// name at a time, no clip inside itself, the root clip exists; plus the lines of `extra`.
/// Errors carry no line (the text is not at hand); the loaders add it.
std::vector<Error> validate(const Content& content, const ExtraCheck& extra = {});

}  // namespace content
