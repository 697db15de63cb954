// SPDX-License-Identifier: MIT
#pragma once

// A small scanline rasteriser for the draw list's untextured triangles, for when the
// pixels are in memory (the software window, PNG output). Each pixel's centre decides
// whether a triangle covers it, at full float precision, with the vertex colours
// (alpha above all) interpolated there; shared edges are filled exactly once.

#include <cstddef>
#include <cstdint>

#include "draw_list.hpp"

namespace render {

/// 32-bit pixels, 0xAARRGGBB in memory order of a std::uint32_t.
struct PixelTarget {
    std::uint32_t* pixels = nullptr;
    int pitch = 0;  // in pixels
    int width = 0, height = 0;
    bool keepAlpha = true;  // false: the alpha byte is left opaque (a window)
};

/// Blends `indexCount / 3` triangles onto `target`, only inside `clip` (pixels).
void fillTriangles(const PixelTarget& target, const base::Rect& clip, const Vertex* vertices,
                   const int* indices, std::size_t indexCount);

/// As fillTriangles for triangles of one colour that may overlap (a translucent
/// stroke's segments and joins): each pixel takes the largest of the triangles'
/// coverages, then the colour is blended once, so overlaps do not show.
void fillTrianglesAsOne(const PixelTarget& target, const base::Rect& clip, const Vertex* vertices,
                        const int* indices, std::size_t indexCount);

}  // namespace render
