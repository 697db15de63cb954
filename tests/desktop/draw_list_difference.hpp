// SPDX-License-Identifier: MIT
#pragma once
// Whether two draw lists draw the same, whatever their vertices' and indices' layout.
#include <string>

#include "draw_list.hpp"

namespace test {

// What two lists draw, command by command: the same keys and places, the same vertices
// through each command's indices and the same texts. Empty when they draw the same.
inline std::string differenceOf(const render::DrawList& got, const render::DrawList& want) {
    if (got.commands.size() != want.commands.size())
        return std::to_string(got.commands.size()) + " commands, not " +
               std::to_string(want.commands.size());
    for (std::size_t i = 0; i < got.commands.size(); ++i) {
        const auto &g = got.commands[i], &w = want.commands[i];
        const std::string at = "command " + std::to_string(i) + ": ";
        if (g.kind != w.kind || g.key != w.key || !(g.bounds == w.bounds))
            return at + "another kind, key or place";
        if (g.kind == render::DrawCommand::Kind::Text) {
            const auto &a = got.texts[g.text], &b = want.texts[w.text];
            const auto &m = a.toPixels, &n = b.toPixels;
            if (a.text != b.text || a.size != b.size || a.bold != b.bold || a.align != b.align ||
                !(a.pos == b.pos) || a.color.r != b.color.r || a.color.g != b.color.g ||
                a.color.b != b.color.b || a.color.a != b.color.a || a.outline != b.outline ||
                m.a != n.a || m.b != n.b || m.c != n.c || m.d != n.d || m.tx != n.tx ||
                m.ty != n.ty)
                return at + "another text";
            continue;
        }
        if (g.indexCount != w.indexCount) return at + "another number of indices";
        for (std::uint32_t k = 0; k < g.indexCount; ++k) {
            const auto &a = got.vertices[got.indices[g.firstIndex + k]],
                       &b = want.vertices[want.indices[w.firstIndex + k]];
            if (a.x != b.x || a.y != b.y || a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a)
                return at + "vertex " + std::to_string(k) + " differs";
        }
    }
    return {};
}

}  // namespace test
