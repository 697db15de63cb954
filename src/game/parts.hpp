// SPDX-License-Identifier: MIT
#pragma once

// The game's kit for controllers: typed parts (clip/parts.hpp), the controller parameters
// of a clip ("stage": "7", "turnStep": "-2") and the one way to report a content problem.

#include <optional>
#include <string>
#include <string_view>

#include "clip/clip.hpp"
#include "clip/parts.hpp"

namespace game {

using clip::NumberedParts;
using clip::Part;
using clip::PartSet;
using clip::Up;

/// Reports a content problem of `clip` through its scene's problem sink (stderr unless a
/// test captures it): "clip 'game1/dBox' (CardboardBox): <what>". Once per line.
void reportContentError(const clip::Clip& clip, const std::string& what);

/// A whole number written as a controller parameter ("7", "+7"); nullopt otherwise.
[[nodiscard]] std::optional<int> parseWhole(std::string_view text);
/// A finite real number written as a controller parameter ("-2", "0.5"); nullopt otherwise.
[[nodiscard]] std::optional<double> parseReal(std::string_view text);

/// A whole-number controller parameter; nullopt when absent or not a whole number.
[[nodiscard]] std::optional<int> intProp(const clip::Clip& clip, const std::string& key);
/// A real-number controller parameter; nullopt when absent or not a finite number.
[[nodiscard]] std::optional<double> realProp(const clip::Clip& clip, const std::string& key);

}  // namespace game
