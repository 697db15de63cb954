// SPDX-License-Identifier: MIT
#pragma once

// Turns the content's analytic shapes into triangles, in the shape's own space.
// No SDL here: the same meshes feed the window, the PNG path and the tests.

#include <cstdint>
#include <vector>

#include "clip/shape.hpp"

namespace render {

using base::Vec2;

/// One convex or simple piece of a mesh: a closed contour (its points, in order) and
/// the triangles that fill it. The drawing code fades each of the contour's outer edges
/// over one pixel, half inside and half outside, so the coverage sits on the shape's
/// edge. Edges where the piece abuts another piece of the same shape (a stroke
/// segment's end at its join) are inner: they stay hard and in place, so no seam opens.
struct Piece {
    std::uint32_t firstPoint = 0;
    std::uint32_t pointCount = 0;
    std::uint32_t firstIndex = 0;  // into ShapeMesh::indices, values relative to firstPoint
    std::uint32_t indexCount = 0;
    bool inset = false;
    /// With `inset`: the depth that pulling its outer edges in may not use up (a pie
    /// slice's radius); 0: its box's sides.
    double room = 0;
    /// > 0: its outer edges run along the middle of its shape's own opaque outline, which
    /// reaches this far to each side (a fill under its stroke).
    double coveredBy = 0;
    clip::Color color;
};

/// The pieces of one shape, fill first, outline stroke after.
struct ShapeMesh {
    std::vector<Vec2> points;
    /// Per point: whether the edge from it to the next point of its piece is an outer edge.
    std::vector<std::uint8_t> outer;
    std::vector<std::uint32_t> indices;
    std::vector<Piece> pieces;
};

/// Tessellates `shape` so that no curve strays more than `tolerance` (in the shape's
/// own units) from the true outline. Text yields an empty mesh.
ShapeMesh tessellate(const clip::Shape& shape, double tolerance);

/// Triangulates a simple polygon (either winding) by ear clipping; appends indices
/// into `points` to `out`. Returns false, leaving `out` as it was, when the polygon
/// is not simple (self-intersecting) or degenerate.
bool triangulateSimple(const std::vector<Vec2>& points, std::vector<std::uint32_t>& out);

/// Whether any two non-adjacent edges of the closed polygon cross or touch.
bool selfIntersects(const std::vector<Vec2>& points);

/// The even-odd area of any polygon (self-intersecting allowed) as trapezoids,
/// each four points in order (top-left, top-right, bottom-right, bottom-left).
std::vector<std::vector<Vec2>> evenOddTrapezoids(const std::vector<Vec2>& points);

/// Number of segments a full circle of `radius` needs to stay within `tolerance`.
int circleSegments(double radius, double tolerance);

}  // namespace render
