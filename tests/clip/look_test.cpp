// SPDX-License-Identifier: MIT
// What the runtime tells a renderer and a contact test without them walking the tree
// again: whether the look changed since the last frame, and which points a clip covers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "scene_fixture.hpp"

namespace {

using namespace cliptest;

struct LookCase {
    const char* name;
    std::function<void(Clip& root, Clip& card)> act;
    bool changes;
};

class LookRevision : public testing::TestWithParam<LookCase> {};

TEST_P(LookRevision, ChangesExactlyWhenWhatTheTreeShowsMayHave) {
    World w;
    w.add(def("Card", 1, {art(1, 1, {box(0, 0, 10, 10)})}));
    // Frame 1 shows the card at (5, 5); frame 2 moves it; frame 3 has no card.
    w.add(def("Root", 3,
              {instance("card", "Card", 1, 2, {at(5, 5, 1), at(40, 5, 2)}),
               art(1, 3, {box(0, 0, 1, 1)})}));
    Clip& root = w.start("Root");
    root.stop();
    Clip& card = *root.child("card");
    const std::uint64_t before = w.scene->lookRevision();
    GetParam().act(root, card);
    EXPECT_EQ(w.scene->lookRevision() != before, GetParam().changes);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, LookRevision,
    testing::Values(
        LookCase{"Moved", [](Clip&, Clip& c) { c.setPosition(6, 5); }, true},
        LookCase{"MovedToWhereItIs", [](Clip&, Clip& c) { c.setPosition(5, 5); }, false},
        LookCase{"Turned", [](Clip&, Clip& c) { c.setRotation(10); }, true},
        LookCase{"Scaled", [](Clip&, Clip& c) { c.setScale(2, 1); }, true},
        LookCase{"Hidden", [](Clip&, Clip& c) { c.setVisible(false); }, true},
        LookCase{"ShownAgainWhileShown", [](Clip&, Clip& c) { c.setVisible(true); }, false},
        LookCase{"NextFramePlacesTheChild", [](Clip& r, Clip&) { r.gotoAndStop(2); }, true},
        LookCase{"ChildLeaves", [](Clip& r, Clip&) { r.gotoAndStop(3); }, true},
        LookCase{"SameFrame", [](Clip& r, Clip&) { r.gotoAndStop(1); }, false},
        LookCase{"TickWithNothingPlaying", [](Clip& r, Clip&) { r.scene().tick(); }, false},
        LookCase{"TickWhilePlaying",
                 [](Clip& r, Clip&) {
                     r.play();
                     r.scene().tick();
                 },
                 true},
        LookCase{"TimeGoesOn", [](Clip& r, Clip&) { r.scene().advanceClockTo(500); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The hit test skips shapes whose reach does not hold the point: that reach must hold
// every point the exact test accepts, sharp miters and thick outlines included.
TEST(HitTest, AgreesWithTheExactTestAroundEveryKindOfShape) {
    using clip::LineCap;
    using clip::LineJoin;
    clip::Paint outline;
    outline.stroke = clip::Color{};
    outline.strokeWidth = 12;
    outline.join = LineJoin::Miter;
    clip::Paint stroked;
    stroked.stroke = clip::Color{};
    const std::vector<Shape> shapes = {
        Shape{clip::Polygon{{{0, 0}, {60, 4}, {0, 8}}}, outline},  // a sharp miter
        Shape{clip::Polyline{{{0, 0}, {30, 30}, {60, 0}}, 10, LineJoin::Miter, LineCap::Square},
              stroked},
        Shape{clip::Polyline{{{0, 0}, {50, 0}}, 8, LineJoin::Round, LineCap::Round}, stroked},
        Shape{clip::Circle{{20, 20}, 15}, outline},
        Shape{clip::RoundRect{0, 0, 40, 20, 6}, outline},
    };
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        World w;
        w.add(def("Piece", 1, {art(1, 1, {shapes[k]})}));
        w.add(def("Root", 1, {instance("piece", "Piece", 1, 1, {at(100, 100)})}));
        Clip& piece = *w.start("Root").child("piece");
        piece.setRotation(30);
        int inside = 0;
        for (double y = -60; y <= 100; y += 0.75) {
            for (double x = -60; x <= 130; x += 0.75) {
                const base::Vec2 stage{100 + x, 100 + y};
                const bool exact = clip::shapeContains(shapes[k], piece.globalToLocal(stage));
                inside += exact;
                ASSERT_EQ(piece.hitTestPoint(stage), exact)
                    << "shape " << k << " at " << x << ", " << y;
            }
        }
        EXPECT_GT(inside, 0) << "shape " << k;
    }
}

// Without a turn the bounds come from each shape's box; mirrored and stretched they
// must still be the box of the shape's own points.
TEST(WorldBounds, MirroredAndStretchedClipsBoxTheirPoints) {
    World w;
    const Shape tri{clip::Polygon{{{0, 0}, {30, 5}, {10, 20}}}, filled()};
    w.add(def("Piece", 1, {art(1, 1, {tri})}));
    w.add(def("Root", 1, {instance("piece", "Piece", 1, 1, {at(100, 50)})}));
    Clip& piece = *w.start("Root").child("piece");
    piece.setScale(-2, 0.5);
    base::Rect expected;
    for (base::Vec2 p : {base::Vec2{0, 0}, base::Vec2{30, 5}, base::Vec2{10, 20}})
        expected.include(piece.worldMatrix().apply(p));
    EXPECT_EQ(piece.worldBounds(), expected);
}

}  // namespace
