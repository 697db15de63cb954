// SPDX-License-Identifier: MIT
#include "game/play/links.hpp"

#include <charconv>
#include <cmath>
#include <iostream>

namespace game {

void reportContentError(const clip::Clip& clip, std::string_view what) {
    std::cerr << "mirudan: clip '" << clip.path() << "' (" << clip.def().controller << "): " << what
              << "\n";
}

clip::Clip* clipAbove(const clip::Clip& clip, int links) {
    const clip::Clip* c = &clip;
    for (int i = 0; i < links && c; ++i) c = c->parent();
    return const_cast<clip::Clip*>(c);
}

clip::Clip* requireChild(const clip::Clip& parent, std::string_view name) {
    clip::Clip* c = parent.child(name);
    if (!c) {
        reportContentError(parent, "no child '" + std::string(name) + "' on frame " +
                                       std::to_string(parent.currentFrame()));
    }
    return c;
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
    if (text.empty()) return std::nullopt;
    double value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc{} || end != last || !std::isfinite(value)) return std::nullopt;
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
