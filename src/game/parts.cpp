// SPDX-License-Identifier: MIT
#include "game/parts.hpp"

#include <charconv>
#include <cmath>

#include "base/parse.hpp"
#include "clip/scene.hpp"

namespace game {

void reportContentError(const clip::Clip& clip, const std::string& what) {
    clip.scene().reportProblem(clip, what);
}

std::optional<int> parseWhole(std::string_view text) {
    int value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc{} || end != last || first == last) return std::nullopt;
    return value;
}

std::optional<double> parseReal(std::string_view text) {
    auto value = base::readReal(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<int> intProp(const clip::Clip& clip, const std::string& key) {
    auto text = clip.prop(key);
    return text ? parseWhole(*text) : std::nullopt;
}

std::optional<double> realProp(const clip::Clip& clip, const std::string& key) {
    auto text = clip.prop(key);
    return text ? parseReal(*text) : std::nullopt;
}

}  // namespace game
