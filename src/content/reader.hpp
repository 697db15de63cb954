// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clip/clip_def.hpp"
#include "content/loader.hpp"

namespace content {

/// Reads the clips of one content file. What is well-formed lands in `clips` (a clip
/// with a mistake is still read as far as it goes); every mistake lands in `errors`.
void readClips(const nlohmann::json& root, const std::string& file,
               std::vector<clip::ClipDef>& clips, std::vector<Error>& errors);

/// Reads settings.json over the defaults in `settings`.
void readSettings(const nlohmann::json& root, const std::string& file, Settings& settings,
                  std::vector<Error>& errors);

/// The nearest of `candidates` to `word` when it is near enough to be a likely typo.
std::string nearest(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace content
