// SPDX-License-Identifier: MIT
#pragma once

// Pictures of the solver's findings, drawn with the game's own software renderer.

#include <filesystem>
#include <vector>

#include "content/loader.hpp"
#include "solver.hpp"

namespace solver {

/// One image of all the stages at the first frame of their run, each with its three-star
/// path (and its star-free path, fainter). False, with a message on stderr, on failure.
bool drawAtlas(const content::Content& content, const std::vector<StageReport>& reports,
               const std::filesystem::path& png);

/// The difficulty metrics over the stages, one panel each. False, with a message, on failure.
bool drawPlot(const content::Content& content, const std::vector<StageReport>& reports,
              const SearchDef& def, const std::filesystem::path& png);

}  // namespace solver
