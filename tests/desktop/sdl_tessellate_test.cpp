// SPDX-License-Identifier: MIT
// The triangles drawn for a shape cover exactly what the hit test says the shape
// covers, away from a thin band around the outline where flattening may differ.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tessellate.hpp"

namespace {

using base::Vec2;
using clip::Color;
using clip::LineCap;
using clip::LineJoin;
using clip::Shape;

constexpr double kTolerance = 0.05;

bool inTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    if (std::abs(base::cross(b - a, c - a)) < 1e-12) return false;  // draws no pixel
    double d1 = base::cross(b - a, p - a), d2 = base::cross(c - b, p - b),
           d3 = base::cross(a - c, p - c);
    bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

bool meshCovers(const render::ShapeMesh& mesh, Vec2 p) {
    for (const render::Piece& piece : mesh.pieces) {
        for (std::uint32_t k = 0; k + 2 < piece.indexCount; k += 3) {
            auto at = [&](std::uint32_t j) {
                return mesh.points[piece.firstPoint + mesh.indices[piece.firstIndex + k + j]];
            };
            if (inTriangle(p, at(0), at(1), at(2))) return true;
        }
    }
    return false;
}

// The hit test's answer when it is the same all around `p`, else nothing.
std::optional<bool> clearAnswer(const Shape& shape, Vec2 p, double margin) {
    bool here = clip::shapeContains(shape, p);
    for (int k = 0; k < 16; ++k) {
        double t = k * 3.14159265358979 / 8;
        if (clip::shapeContains(shape, {p.x + margin * std::cos(t), p.y + margin * std::sin(t)}) !=
            here)
            return std::nullopt;
    }
    return here;
}

Shape fill(clip::Geometry g) {
    return Shape{std::move(g), clip::Paint{Color{200, 10, 10, 255}, {}, 0, LineJoin::Round}};
}
Shape fillAndStroke(clip::Geometry g, double width, LineJoin join) {
    return Shape{std::move(g),
                 clip::Paint{Color{200, 10, 10, 255}, Color{0, 0, 0, 255}, width, join}};
}
Shape strokeOnly(clip::Geometry g, double width, LineJoin join = LineJoin::Round) {
    return Shape{std::move(g), clip::Paint{{}, Color{0, 0, 0, 255}, width, join}};
}
Shape line(std::vector<Vec2> pts, double width, LineJoin join, LineCap cap, bool closed = false) {
    return Shape{clip::Polyline{std::move(pts), width, join, cap, closed},
                 clip::Paint{{}, Color{0, 0, 255, 255}, 0, LineJoin::Round}};
}

struct Case {
    std::string name;
    Shape shape;
};

std::vector<Case> cases() {
    const std::vector<Vec2> zigzag{{-40, 20}, {-20, -30}, {0, 25}, {15, -35}, {40, 30}};
    return {
        {"ConvexPolygon", fill(clip::Polygon{{{-40, -30}, {35, -35}, {45, 20}, {-10, 40}}})},
        {"ConcaveL",
         fill(clip::Polygon{{{-40, -40}, {40, -40}, {40, -10}, {-10, -10}, {-10, 40}, {-40, 40}}})},
        {"ClockwiseStar", fill(clip::Polygon{{{0, -45},
                                              {12, -12},
                                              {45, -10},
                                              {18, 10},
                                              {28, 42},
                                              {0, 22},
                                              {-28, 42},
                                              {-18, 10},
                                              {-45, -10},
                                              {-12, -12}}})},
        {"BowTieSelfCrossing", fill(clip::Polygon{{{-40, -30}, {40, 30}, {40, -30}, {-40, 30}}})},
        {"PentagramEvenOddHole",
         fill(clip::Polygon{{{0, -45}, {26, 36}, {-42, -14}, {42, -14}, {-26, 36}}})},
        {"PolygonMiterOutline",
         fillAndStroke(clip::Polygon{{{-40, 30}, {0, -40}, {40, 30}}}, 8, LineJoin::Miter)},
        {"PolygonSharpMiterFallsBackToBevel",
         fillAndStroke(clip::Polygon{{{-40, 30}, {0, -40}, {-30, 35}}}, 6, LineJoin::Miter)},
        {"PolygonBevelOutline",
         strokeOnly(clip::Polygon{{{-40, -30}, {35, -35}, {10, 5}, {45, 20}, {-10, 40}}}, 7,
                    LineJoin::Bevel)},
        {"Circle", fill(clip::Circle{{3, -2}, 37})},
        {"CircleWithRing", fillAndStroke(clip::Circle{{0, 0}, 30}, 10, LineJoin::Round)},
        {"RingThickerThanCircle", strokeOnly(clip::Circle{{0, 0}, 6}, 20)},
        {"RoundRect", fill(clip::RoundRect{-40, -30, 80, 60, 15})},
        {"RoundRectHugeRadiusIsClamped", fill(clip::RoundRect{-40, -20, 80, 40, 100})},
        {"RoundRectNegativeSize", fill(clip::RoundRect{40, 30, -80, -60, 10})},
        {"RoundRectStrokeWiderThanRadius",
         fillAndStroke(clip::RoundRect{-40, -30, 80, 60, 4}, 12, LineJoin::Round)},
        {"RoundRectStrokeFillsThinRect", strokeOnly(clip::RoundRect{-40, -4, 80, 8, 2}, 12)},
        {"PolylineRoundRound", line(zigzag, 9, LineJoin::Round, LineCap::Round)},
        {"PolylineMiterSquare", line(zigzag, 9, LineJoin::Miter, LineCap::Square)},
        {"PolylineBevelButt", line(zigzag, 9, LineJoin::Bevel, LineCap::Butt)},
        {"PolylineClosedMiter",
         line({{-40, -30}, {40, -30}, {0, 40}}, 8, LineJoin::Miter, LineCap::Round, true)},
        {"PolylineClosedTwoPointsHasNoCaps",
         line({{-30, 0}, {30, 0}}, 10, LineJoin::Round, LineCap::Square, true)},
        {"PolylineSinglePointRoundCap", line({{5, 5}}, 20, LineJoin::Round, LineCap::Round)},
        {"PolylineSinglePointSquareCap", line({{5, 5}}, 20, LineJoin::Round, LineCap::Square)},
        {"PolylineDoublesBack",
         line({{-30, 0}, {30, 0}, {-10, 0}}, 8, LineJoin::Miter, LineCap::Butt)},
    };
}

class TessellationCoverage : public testing::TestWithParam<Case> {};

TEST_P(TessellationCoverage, TrianglesCoverWhatTheHitTestHits) {
    const Shape& shape = GetParam().shape;
    render::ShapeMesh mesh = render::tessellate(shape, kTolerance);
    int inside = 0, mismatches = 0;
    std::string first;
    for (double y = -60; y <= 60; y += 0.75) {
        for (double x = -60; x <= 60; x += 0.75) {
            Vec2 p{x, y};
            auto expected = clearAnswer(shape, p, 4 * kTolerance);
            if (!expected) continue;
            inside += *expected;
            if (meshCovers(mesh, p) != *expected) {
                if (++mismatches == 1)
                    first = '(' + std::to_string(x) + ", " + std::to_string(y) + ')';
            }
        }
    }
    EXPECT_GT(inside, 0) << "the case covers nothing";
    EXPECT_EQ(mismatches, 0) << "first at " << first;
}

INSTANTIATE_TEST_SUITE_P(Shapes, TessellationCoverage, testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Tessellation, TextAndEmptyShapesYieldNoTriangles) {
    EXPECT_TRUE(
        render::tessellate(fill(clip::Text{"STAGE", 24, {}, clip::TextAlign::Left, false}), 0.1)
            .pieces.empty());
    EXPECT_TRUE(render::tessellate(fill(clip::Polygon{{{0, 0}, {1, 1}}}), 0.1).pieces.empty());
    EXPECT_TRUE(render::tessellate(line({{0, 0}, {10, 0}}, 0, LineJoin::Round, LineCap::Round), 0.1)
                    .pieces.empty());
    EXPECT_TRUE(render::tessellate(Shape{clip::Circle{{0, 0}, 10}, {}}, 0.1).pieces.empty());
}

TEST(Tessellation, CrossingPolygonsAreTold) {
    std::vector<std::uint32_t> out;
    EXPECT_TRUE(render::selfIntersects({{0, 0}, {10, 10}, {10, 0}, {0, 10}}));
    EXPECT_FALSE(render::selfIntersects({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    // A square with a notch whose tip lies on the diagonal: the triangles add up to its area.
    const std::vector<Vec2> notched{{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}};
    ASSERT_TRUE(render::triangulateSimple(notched, out));
    double area = 0;
    for (std::size_t k = 0; k + 2 < out.size(); k += 3)
        area += std::abs(base::cross(notched[out[k + 1]] - notched[out[k]],
                                     notched[out[k + 2]] - notched[out[k]])) /
                2;
    EXPECT_DOUBLE_EQ(area, 75);
}

TEST(Tessellation, CirclesGetFinerWithSize) {
    EXPECT_LT(render::circleSegments(2, 0.25), render::circleSegments(200, 0.25));
    EXPECT_EQ(render::circleSegments(0, 0.25), 8);
    EXPECT_LE(render::circleSegments(1e9, 1e-9), 512);
}

}  // namespace
