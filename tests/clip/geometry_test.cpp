// SPDX-License-Identifier: MIT
// Point-in-shape tests of every shape and stroke, bounds, and both clip hit tests under
// rotated and scaled parents.
#include <gtest/gtest.h>

#include <cmath>

#include "scene_fixture.hpp"

namespace cliptest {
namespace {

using clip::LineCap;
using clip::LineJoin;
using clip::Vec2;

constexpr double kPi = 3.14159265358979323846;

Shape polyline(std::vector<Vec2> pts, double width, LineJoin join, LineCap cap,
               bool closed = false) {
    clip::Paint p;
    p.stroke = clip::Color{};
    return Shape{clip::Polyline{std::move(pts), width, join, cap, closed}, p};
}

// A stroke of width 10 from (0,0) to the joint (100,0), then turning by `turnDeg`
// (clockwise on screen); `outward` is the point at `dist` from the joint along the
// bisector of the outer corner.
struct Joint {
    Shape shape;
    Vec2 outward;
};
Joint joint(double turnDeg, double dist, LineJoin join) {
    double t = turnDeg * kPi / 180;
    Vec2 v{100, 0};
    Vec2 d2{std::cos(t), std::sin(t)};
    // Outer normals for a clockwise turn: up for the first leg, left-normal of d2.
    Vec2 n1{0, -1}, n2{d2.y, -d2.x};
    Vec2 bis = n1 + n2;
    double l = std::hypot(bis.x, bis.y);
    bis = {bis.x / l, bis.y / l};
    return {polyline({{0, 0}, v, v + d2 * 100}, 10, join, LineCap::Butt), v + bis * dist};
}

struct ContainsCase {
    const char* name;
    Shape shape;
    Vec2 p;
    bool inside;
};

class Contains : public testing::TestWithParam<ContainsCase> {};

TEST_P(Contains, PointOnWhatTheShapeDraws) {
    const auto& tc = GetParam();
    EXPECT_EQ(clip::shapeContains(tc.shape, tc.p), tc.inside)
        << "point (" << tc.p.x << ", " << tc.p.y << ")";
}

Shape circle(double r, bool fill, double strokeWidth = 0) {
    clip::Paint p;
    if (fill) p.fill = clip::Color{};
    if (strokeWidth > 0) {
        p.stroke = clip::Color{};
        p.strokeWidth = strokeWidth;
    }
    return Shape{clip::Circle{{0, 0}, r}, p};
}

Shape roundRect(double radius, bool fill, double strokeWidth = 0) {
    clip::Paint p;
    if (fill) p.fill = clip::Color{};
    if (strokeWidth > 0) {
        p.stroke = clip::Color{};
        p.strokeWidth = strokeWidth;
    }
    return Shape{clip::RoundRect{0, 0, 100, 60, radius}, p};
}

// A five-pointed star drawn in one stroke: its centre is outside under even-odd.
Shape pentagram() {
    std::vector<Vec2> pts;
    for (int i = 0; i < 5; ++i) {
        double a = -kPi / 2 + i * 4 * kPi / 5;
        pts.push_back({100 * std::cos(a), 100 * std::sin(a)});
    }
    return Shape{clip::Polygon{pts}, filled()};
}

Shape outlinedSquare(LineJoin join) {
    clip::Paint p;
    p.stroke = clip::Color{};
    p.strokeWidth = 10;
    p.join = join;
    return Shape{clip::Polygon{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}, p};
}

const Shape kL = polyline({{0, 0}, {100, 0}, {100, 100}}, 10, LineJoin::Round, LineCap::Butt);

INSTANTIATE_TEST_SUITE_P(
    Cases, Contains,
    testing::Values(
        // Polygons: even-odd fill, concave, outline only.
        ContainsCase{"boxInside", box(0, 0, 10, 10), {5, 5}, true},
        ContainsCase{"boxOutside", box(0, 0, 10, 10), {11, 5}, false},
        ContainsCase{"pentagramPoint", pentagram(), {0, -80}, true},
        ContainsCase{"pentagramCentreIsAHole", pentagram(), {0, 0}, false},
        ContainsCase{"uShapeNotch",
                     Shape{clip::Polygon{{{0, 0},
                                          {30, 0},
                                          {30, 100},
                                          {70, 100},
                                          {70, 0},
                                          {100, 0},
                                          {100, 120},
                                          {0, 120}}},
                           filled()},
                     {50, 50},
                     false},
        ContainsCase{"outlineOnlyCentre", outlinedSquare(LineJoin::Miter), {50, 50}, false},
        ContainsCase{"outlineOnlyEdge", outlinedSquare(LineJoin::Miter), {50, -4}, true},
        ContainsCase{"outlineMiterCorner", outlinedSquare(LineJoin::Miter), {-4, -4}, true},
        ContainsCase{"outlineRoundCorner", outlinedSquare(LineJoin::Round), {-4, -4}, false},
        ContainsCase{
            "unpaintedPolygon", Shape{clip::Polygon{{{0, 0}, {9, 0}, {0, 9}}}, {}}, {1, 1}, false},
        // Circles.
        ContainsCase{"circleFill", circle(10, true), {7, 7}, true},
        ContainsCase{"circleFillOut", circle(10, true), {8, 8}, false},
        ContainsCase{"ringCentre", circle(10, false, 4), {0, 0}, false},
        ContainsCase{"ringOnStroke", circle(10, false, 4), {0, 11.9}, true},
        ContainsCase{"ringPastStroke", circle(10, false, 4), {0, 12.1}, false},
        // Rounded rectangles: the corner is cut.
        ContainsCase{"roundRectCentre", roundRect(20, true), {50, 30}, true},
        ContainsCase{"roundRectEdge", roundRect(20, true), {50, 0.5}, true},
        ContainsCase{"roundRectCutCorner", roundRect(20, true), {2, 2}, false},
        ContainsCase{"roundRectSquareCorner", roundRect(0, true), {1, 1}, true},
        ContainsCase{"roundRectOutlineCentre", roundRect(20, false, 6), {50, 30}, false},
        ContainsCase{"roundRectOutlineCorner", roundRect(20, false, 6), {5.86, 5.86}, true},
        // Polylines: segment bodies, caps.
        ContainsCase{"strokeBody", kL, {50, 4.9}, true},
        ContainsCase{"strokeBodyPast", kL, {50, 5.1}, false},
        ContainsCase{"strokeInsideTheBendIsEmpty", kL, {50, 50}, false},
        ContainsCase{"buttCapEndsFlat", kL, {-1, 0}, false},
        ContainsCase{"squareCapExtends",
                     polyline({{0, 0}, {100, 0}}, 10, LineJoin::Round, LineCap::Square),
                     {-4.9, 4.9},
                     true},
        ContainsCase{"squareCapEnds",
                     polyline({{0, 0}, {100, 0}}, 10, LineJoin::Round, LineCap::Square),
                     {-5.1, 0},
                     false},
        ContainsCase{"roundCap",
                     polyline({{0, 0}, {100, 0}}, 10, LineJoin::Round, LineCap::Round),
                     {-3, 3},
                     true},
        ContainsCase{"roundCapCorner",
                     polyline({{0, 0}, {100, 0}}, 10, LineJoin::Round, LineCap::Round),
                     {-4, 4},
                     false},
        ContainsCase{
            "closedPathClosingSegment",
            polyline({{0, 0}, {100, 0}, {100, 100}}, 10, LineJoin::Round, LineCap::Butt, true),
            {50, 50},
            true},
        ContainsCase{"onePointRoundDot",
                     polyline({{5, 5}, {5, 5}}, 10, LineJoin::Round, LineCap::Round),
                     {8, 8},
                     true},
        // Joins at a right-angle turn: the outer corner region around (105, -5).
        ContainsCase{"roundJoin", kL, {103, -3}, true},
        ContainsCase{"roundJoinPast", kL, {104, -4}, false},
        ContainsCase{"bevelJoin", joint(90, 3.5, LineJoin::Bevel).shape, {102, -2}, true},
        ContainsCase{"bevelJoinCut", joint(90, 3.5, LineJoin::Bevel).shape, {103, -3}, false},
        ContainsCase{"miterJoinTip", joint(90, 0, LineJoin::Miter).shape, {104.9, -4.9}, true},
        // Joins at a 120° turn: the miter tip is 10 from the joint, the bevel edge 2.5.
        ContainsCase{"sharpBevelNear", joint(120, 2.4, LineJoin::Bevel).shape,
                     joint(120, 2.4, LineJoin::Bevel).outward, true},
        ContainsCase{"sharpBevelFar", joint(120, 2.6, LineJoin::Bevel).shape,
                     joint(120, 2.6, LineJoin::Bevel).outward, false},
        ContainsCase{"sharpRoundFar", joint(120, 5.1, LineJoin::Round).shape,
                     joint(120, 5.1, LineJoin::Round).outward, false},
        ContainsCase{"sharpMiterNearTip", joint(120, 9.9, LineJoin::Miter).shape,
                     joint(120, 9.9, LineJoin::Miter).outward, true},
        ContainsCase{"sharpMiterPastTip", joint(120, 10.1, LineJoin::Miter).shape,
                     joint(120, 10.1, LineJoin::Miter).outward, false},
        // At a 160° turn the miter would reach 5.76 widths out: past the limit of 4 it is
        // a bevel (whose edge is 5·cos 80° ≈ 0.87 from the joint).
        ContainsCase{"overLimitMiterIsBevel", joint(160, 10, LineJoin::Miter).shape,
                     joint(160, 10, LineJoin::Miter).outward, false},
        ContainsCase{"overLimitMiterBevelEdge", joint(160, 0.8, LineJoin::Miter).shape,
                     joint(160, 0.8, LineJoin::Miter).outward, true},
        ContainsCase{"textNeverHits",
                     Shape{clip::Text{"HELLO", 24, {0, 0}, clip::TextAlign::Left, false}, filled()},
                     {5, -5},
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoundsCase {
    const char* name;
    Shape shape;
    clip::Rect expected;
};

class Bounds : public testing::TestWithParam<BoundsCase> {};

TEST_P(Bounds, IncludeStrokes) {
    const auto& tc = GetParam();
    clip::Rect r = clip::shapeBounds(tc.shape);
    EXPECT_NEAR(r.left, tc.expected.left, 1e-9);
    EXPECT_NEAR(r.top, tc.expected.top, 1e-9);
    EXPECT_NEAR(r.right, tc.expected.right, 1e-9);
    EXPECT_NEAR(r.bottom, tc.expected.bottom, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bounds,
    testing::Values(BoundsCase{"box", box(1, 2, 3, 4), {1, 2, 4, 6}},
                    BoundsCase{"ring", circle(10, false, 4), {-12, -12, 12, 12}},
                    BoundsCase{"roundRectOutline", roundRect(20, false, 6), {-3, -3, 103, 63}},
                    BoundsCase{"buttLine",
                               polyline({{0, 0}, {100, 0}}, 10, LineJoin::Round, LineCap::Butt),
                               {0, -5, 100, 5}},
                    BoundsCase{"squareLine",
                               polyline({{0, 0}, {100, 0}}, 10, LineJoin::Round, LineCap::Square),
                               {-5, -5, 105, 5}},
                    BoundsCase{"miterCorner", outlinedSquare(LineJoin::Miter), {-5, -5, 105, 105}},
                    BoundsCase{
                        "sharpMiterTip",
                        joint(120, 0, LineJoin::Miter).shape,
                        {0, -5, 100 + 10 * std::cos(kPi / 6), 100 * std::sin(2 * kPi / 3) + 2.5}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- clips

// Root -> arm at (100,100), turned 45° and scaled 2 -> bar: a 100 x 2 box along its x axis.
struct ArmWorld : World {
    ArmWorld() {
        add(def("Bar", 1, {art(1, 1, {box(0, -1, 100, 2)})}));
        clip::Keyframe k = at(100, 100);
        k.transform.rotation = 45;
        k.transform.scaleX = k.transform.scaleY = 2;
        add(def("Arm", 1, {instance("bar", "Bar", 1, 1)}));
        add(def("Dot", 1, {art(1, 1, {box(-1, -1, 2, 2)})}));
        add(def("Root", 1,
                {instance("arm", "Arm", 1, 1, {k}), instance("dot", "Dot", 1, 1),
                 instance("dot2", "Dot", 1, 1, {at(-100, -100)})}));
        start("Root");
        bar = scene->root()->find("arm/bar");
        dot = scene->root()->child("dot");
        dot2 = scene->root()->child("dot2");
    }
    Clip* bar = nullptr;
    Clip* dot = nullptr;
    Clip* dot2 = nullptr;
};

Vec2 alongBar(double dist, double off = 0) {
    double c = std::cos(kPi / 4);
    return {100 + dist * c - off * c, 100 + dist * c + off * c};
}

TEST(ClipGeometry, ThinBarTurned45HasALargeBoxButAThinShape) {
    ArmWorld w;
    clip::Rect b = w.bar->worldBounds();
    // 200 long and 4 thick after scaling: the box spans about 141 + 3 each way.
    EXPECT_NEAR(b.left, 100 - std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(b.right, 100 + 200 / std::sqrt(2.0) + std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(b.top, 100 - std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(b.bottom, 100 + 200 / std::sqrt(2.0) + std::sqrt(2.0), 1e-9);

    struct Probe {
        Vec2 p;
        bool onBar;
        bool inBox;
    };
    const Probe probes[] = {
        {alongBar(100), true, true},       // the middle of the bar
        {alongBar(199), true, true},       // near its far end: the scale counts
        {alongBar(150, 1.9), true, true},  // within its half thickness of 2
        {alongBar(150, 2.1), false, true},
        {alongBar(201), false, true},  // just past the end, still in the box
        {{235, 105}, false, true},     // the box's empty corner
        {{90, 90}, false, false},
    };
    for (const auto& pr : probes) {
        EXPECT_EQ(w.bar->hitTestPoint(pr.p), pr.onBar) << pr.p.x << "," << pr.p.y;
        EXPECT_EQ(w.scene->root()->child("arm")->hitTestPoint(pr.p), pr.onBar);
        w.dot->setPosition(pr.p.x, pr.p.y);
        EXPECT_EQ(w.dot->touches(*w.bar), pr.inBox) << pr.p.x << "," << pr.p.y;
    }
    Vec2 local = w.bar->globalToLocal(alongBar(100));
    EXPECT_NEAR(local.x, 50, 1e-9);
    EXPECT_NEAR(local.y, 0, 1e-9);
}

TEST(ClipGeometry, BoundsFollowChildrenAndVisibility) {
    ArmWorld w;
    Clip& root = *w.scene->root();
    EXPECT_EQ(root.worldBounds().left, -101);  // dot2's left edge
    w.dot2->setVisible(false);
    EXPECT_EQ(root.worldBounds().left, -1);
    EXPECT_FALSE(w.dot2->hitTestPoint({-100, -100}));
    EXPECT_TRUE(w.dot->hitTestPoint({0, 0}));
    w.dot->setVisible(false);
    EXPECT_NEAR(root.worldBounds().left, 100 - std::sqrt(2.0), 1e-9);
    // Boxes that share only an edge touch.
    w.dot->setPosition(10, 0);
    w.dot2->setPosition(12, 2);
    EXPECT_TRUE(w.dot->touches(*w.dot2));
    w.dot2->setPosition(12.5, 2);
    EXPECT_FALSE(w.dot->touches(*w.dot2));
    // A clip scaled to nothing draws nothing that can be hit.
    w.scene->root()->child("arm")->setScale(0, 0);
    EXPECT_FALSE(w.bar->hitTestPoint({100, 100}));
}

TEST(ClipGeometry, OnlyTheCurrentFramesArtCounts) {
    World w;
    w.add(def("Root", 2, {art(1, 2, {box(0, 0, 10, 10)}), art(2, 2, {box(50, 50, 10, 10)})}));
    Clip& root = w.start("Root");
    root.stop();
    EXPECT_EQ(root.worldBounds(), (clip::Rect{0, 0, 10, 10}));
    EXPECT_FALSE(root.hitTestPoint({55, 55}));
    root.gotoAndStop(2);
    EXPECT_EQ(root.worldBounds(), (clip::Rect{0, 0, 60, 60}));
    EXPECT_TRUE(root.hitTestPoint({55, 55}));
}

// A clip's bounds are kept while nothing in or above it moves; every change must show.
TEST(ClipGeometry, KeptBoundsFollowChangesInsideAndAbove) {
    World w;
    // Blink grows on its frame 2; Holder plays a move of its dot; the root's frame 2 action
    // measures blink before blink's own frame 2 has been entered.
    w.add(def("Blink", 2, {art(1, 1, {box(0, 0, 10, 10)}), art(2, 2, {box(0, 0, 20, 20)})}));
    w.add(def("Dot", 1, {art(1, 1, {box(-1, -1, 2, 2)})}));
    w.add(def("Holder", 2,
              {instance("blink", "Blink", 1, 2),
               instance("dot", "Dot", 1, 2, {at(0, 0), at(50, 0, 2)})}));
    w.add(def("Root", 2, {instance("holder", "Holder", 1, 2, {at(100, 100)})}));
    clip::Rect seenMidTick;
    w.on("Root", [&](Clip& c, TestController&) {
        c.setFrameAction(2, [&] { seenMidTick = c.find("holder/blink")->worldBounds(); });
    });
    Clip& root = w.start("Root");
    Clip& holder = *root.child("holder");
    Clip& blink = *holder.child("blink");
    EXPECT_EQ(blink.worldBounds(), (clip::Rect{100, 100, 110, 110}));
    EXPECT_EQ(root.worldBounds(), (clip::Rect{99, 99, 110, 110}));
    EXPECT_EQ(root.worldBounds(), (clip::Rect{99, 99, 110, 110}));  // kept, the same

    w.scene->tick();  // every playhead to frame 2: blink grows, the dot moves 50 along
    EXPECT_EQ(seenMidTick, (clip::Rect{100, 100, 120, 120}));
    EXPECT_EQ(blink.worldBounds(), (clip::Rect{100, 100, 120, 120}));
    EXPECT_EQ(root.worldBounds(), (clip::Rect{100, 99, 151, 120}));

    holder.setPosition(0, 0);  // a parent moves: the box moves with it
    EXPECT_EQ(blink.worldBounds(), (clip::Rect{0, 0, 20, 20}));
    holder.setRotation(90);
    EXPECT_NEAR(blink.worldBounds().left, -20, 1e-9);
    holder.child("dot")->setVisible(false);
    EXPECT_NEAR(holder.worldBounds().right, 1e-9, 1e-9);
}

}  // namespace
}  // namespace cliptest
