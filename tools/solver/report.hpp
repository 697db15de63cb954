// SPDX-License-Identifier: MIT
#pragma once

// The solver's findings as people read them: a text table, JSON (docs/stages.json) and the
// table inside docs/stages.md.

#include <optional>
#include <string>
#include <vector>

#include "solver.hpp"

namespace solver {

/// A fixed-width table, one line per stage, with a heading.
[[nodiscard]] std::string reportTable(const std::vector<StageReport>& reports);

/// The same as a Markdown table.
[[nodiscard]] std::string reportMarkdown(const std::vector<StageReport>& reports,
                                         const SearchDef& def, int frameRate);

/// JSON of the findings (no wall times, so that the file only changes when a stage does).
[[nodiscard]] std::string reportJson(const std::vector<StageReport>& reports, const SearchDef& def,
                                     int frameRate);

/// Replaces the text between the lines "<!-- stages table -->" and
/// "<!-- end of stages table -->" of `document`; nullopt when the markers are missing.
[[nodiscard]] std::optional<std::string> withTable(const std::string& document,
                                                   const std::string& table);

/// Whether the stage's three-star run was found and proven by its replay.
[[nodiscard]] bool proven(const StageReport& r);

}  // namespace solver
