// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "clip/clip.hpp"

namespace game {

/// Writes one line on stderr about a content problem of `clip`, naming its path and
/// controller class: "mirudan: clip 'game1/dBox' (CardboardBox): <what>".
void reportContentError(const clip::Clip& clip, std::string_view what);

/// The clip `links` parent links above `clip`, or null when the chain is shorter.
[[nodiscard]] clip::Clip* clipAbove(const clip::Clip& clip, int links);

/// The controller of type C that `links` parent links above `clip`; null (and reported
/// once, as a content error of `clip`) when that clip is missing or has another controller.
template <class C>
[[nodiscard]] C* controllerAbove(const clip::Clip& clip, int links, std::string_view wanted) {
    clip::Clip* above = clipAbove(clip, links);
    C* c = above ? above->template controllerAs<C>() : nullptr;
    if (!c) {
        reportContentError(clip, "expects a " + std::string(wanted) + " " + std::to_string(links) +
                                     " parent link(s) up; found " +
                                     (above ? "'" + above->path() + "'" : "none"));
    }
    return c;
}

/// A child that must exist on the current frame; null and reported when missing.
[[nodiscard]] clip::Clip* requireChild(const clip::Clip& parent, std::string_view name);

/// A whole number written as a controller parameter ("7", "+7"); nullopt otherwise.
[[nodiscard]] std::optional<int> parseWhole(std::string_view text);
/// A finite real number written as a controller parameter ("-2", "0.5"); nullopt otherwise.
[[nodiscard]] std::optional<double> parseReal(std::string_view text);

/// A whole-number controller parameter; nullopt when absent or not a whole number.
[[nodiscard]] std::optional<int> intProp(const clip::Clip& clip, const std::string& key);
/// A real-number controller parameter; nullopt when absent or not a finite number.
[[nodiscard]] std::optional<double> realProp(const clip::Clip& clip, const std::string& key);

}  // namespace game
