// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/geometry.hpp"

namespace clip {

using base::Rect;
using base::Vec2;

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

enum class LineJoin { Miter, Round, Bevel };
enum class LineCap { Butt, Round, Square };
enum class TextAlign { Left, Center, Right };

/// A filled (and optionally stroked) simple polygon, convex or not. Even-odd fill.
struct Polygon {
    std::vector<Vec2> points;
    friend bool operator==(const Polygon&, const Polygon&) = default;
};
struct Circle {
    Vec2 center;
    double radius = 0;
    friend bool operator==(const Circle&, const Circle&) = default;
};
/// Axis-aligned in the clip's own space; `radius` rounds every corner.
struct RoundRect {
    double x = 0, y = 0, w = 0, h = 0, radius = 0;
    friend bool operator==(const RoundRect&, const RoundRect&) = default;
};
/// A stroked path: the covered area is the stroke of `width`, nothing is filled.
struct Polyline {
    std::vector<Vec2> points;
    double width = 1;
    LineJoin join = LineJoin::Round;
    LineCap cap = LineCap::Round;
    bool closed = false;
    friend bool operator==(const Polyline&, const Polyline&) = default;
};
/// One line of text anchored at `pos` (its baseline's left, centre or right end).
/// Text is drawn but never counts for the point-in-shape test; its bounds are estimated.
struct Text {
    std::string text;  // UTF-8
    double size = 24;
    Vec2 pos;
    TextAlign align = TextAlign::Left;
    bool bold = false;
    friend bool operator==(const Text&, const Text&) = default;
};

using Geometry = std::variant<Polygon, Circle, RoundRect, Polyline, Text>;

/// How a shape is painted. Polygon, Circle and RoundRect use `fill` and an optional
/// outline `stroke` of `strokeWidth`; Polyline uses `stroke` (or `fill` when no stroke);
/// Text uses `fill` as its colour and `stroke` as an outline drawn beneath its letters that
/// reaches `strokeWidth` outside their edges, with `join` at its corners.
struct Paint {
    std::optional<Color> fill;
    std::optional<Color> stroke;
    double strokeWidth = 0;
    LineJoin join = LineJoin::Round;
    friend bool operator==(const Paint&, const Paint&) = default;
};

struct Shape {
    Geometry geometry;
    Paint paint;
    friend bool operator==(const Shape&, const Shape&) = default;
};

/// True when `p` (in the shape's own space) lies on what the shape draws:
/// its fill, its outline stroke or its polyline stroke. Text never does.
bool shapeContains(const Shape& shape, Vec2 p);

/// The shape's bounds in its own space, strokes included.
Rect shapeBounds(const Shape& shape);

}  // namespace clip
