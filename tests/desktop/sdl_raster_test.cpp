// SPDX-License-Identifier: MIT
// The scanline rasteriser and the frame diff of the software window.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "draw_list.hpp"
#include "raster.hpp"

namespace {

using base::Rect;
using render::Vertex;

struct Canvas {
    int w, h;
    std::vector<std::uint32_t> pixels;
    Canvas(int w_, int h_) : w(w_), h(h_), pixels(static_cast<std::size_t>(w_ * h_), 0xffffffffu) {}
    render::PixelTarget target() { return {pixels.data(), w, w, h, true}; }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * w + x)]; }
};

Vertex v(float x, float y, std::uint8_t a) {
    return Vertex{x, y, 0, 0, 0, a, 0, 0};
}

TEST(Raster, SharedEdgesAreFilledOnceWhateverTheSplit) {
    // A half-transparent quad cut into triangles along different diagonals and fans:
    // any pixel blended twice would come out darker than the rest.
    const std::vector<std::vector<Vertex>> splits = {
        {v(3.3f, 2.7f, 128), v(27.6f, 2.7f, 128), v(27.6f, 21.2f, 128), v(3.3f, 21.2f, 128)},
        {v(3.3f, 2.7f, 128), v(15.1f, 2.7f, 128), v(27.6f, 2.7f, 128), v(27.6f, 21.2f, 128),
         v(9.9f, 21.2f, 128), v(3.3f, 21.2f, 128)},
    };
    for (const auto& ring : splits) {
        Canvas canvas(32, 24);
        std::vector<int> idx;
        for (int i = 1; i + 1 < static_cast<int>(ring.size()); ++i)
            idx.insert(idx.end(), {0, i, i + 1});
        render::fillTriangles(canvas.target(), Rect{0, 0, 32, 24}, ring.data(), idx.data(),
                              idx.size());
        std::set<std::uint32_t> inside;
        for (int y = 3; y < 21; ++y)
            for (int x = 4; x < 27; ++x) inside.insert(canvas.at(x, y));
        EXPECT_EQ(inside.size(), 1u) << "seams or holes in a split of " << ring.size() << " points";
        EXPECT_EQ(canvas.at(0, 0), 0xffffffffu);
        EXPECT_EQ(canvas.at(28, 22), 0xffffffffu);
    }
}

TEST(Raster, PixelCentresDecideAndTheClipHolds) {
    Canvas canvas(10, 10);
    // Covers x from 2.4 to 7.6: centres 2.5 .. 7.5, six columns, no more.
    const Vertex quad[4] = {v(2.4f, 0, 255), v(7.6f, 0, 255), v(7.6f, 10, 255), v(2.4f, 10, 255)};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    render::fillTriangles(canvas.target(), Rect{0, 0, 10, 5}, quad, idx, 6);
    for (int x = 0; x < 10; ++x) {
        bool inked = canvas.at(x, 2) != 0xffffffffu;
        EXPECT_EQ(inked, x >= 2 && x <= 7) << "column " << x;
        EXPECT_EQ(canvas.at(x, 7), 0xffffffffu) << "below the clip, column " << x;
    }
}

TEST(Raster, AlphaIsInterpolatedAcrossTheTriangle) {
    Canvas canvas(20, 4);
    const Vertex ramp[4] = {v(0, 0, 255), v(20, 0, 0), v(20, 4, 0), v(0, 4, 255)};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    render::fillTriangles(canvas.target(), Rect{0, 0, 20, 4}, ramp, idx, 6);
    int last = -1;
    for (int x = 0; x < 20; ++x) {
        int ink = 255 - static_cast<int>(canvas.at(x, 1) & 0xff);
        EXPECT_NEAR(ink, 255 * (1 - (x + 0.5) / 20), 2) << "column " << x;
        if (last >= 0) {
            EXPECT_LT(ink, last);
        }
        last = ink;
    }
}

// Runs blended as one layer share a coverage mask: one run must leave nothing in it for
// the next, whatever their boxes, and overlapping triangles of a run blend once.
TEST(Raster, RunsBlendedAsOneLeaveNothingBehind) {
    const Vertex big[6] = {v(0, 0, 128), v(30, 0, 128),  v(30, 30, 128),
                           v(0, 0, 128), v(30, 30, 128), v(0, 30, 128)};
    const Vertex small[6] = {v(10, 10, 128), v(20, 10, 128), v(20, 20, 128),
                             v(10, 10, 128), v(20, 10, 128), v(20, 20, 128)};
    const int idx[6] = {0, 1, 2, 3, 4, 5};
    const Rect all{0, 0, 32, 32};
    Canvas first(32, 32), other(32, 32), after(32, 32), once(32, 32);
    render::fillTrianglesAsOne(first.target(), all, small, idx, 6);
    render::fillTrianglesAsOne(other.target(), all, big, idx, 6);
    render::fillTrianglesAsOne(after.target(), all, small, idx, 6);
    render::fillTrianglesAsOne(once.target(), all, small, idx, 3);
    EXPECT_EQ(after.pixels, first.pixels);
    EXPECT_EQ(first.pixels, once.pixels);  // the same triangle twice blends once
    EXPECT_NE(first.at(18, 12), 0xffffffffu);
    EXPECT_EQ(first.at(5, 5), 0xffffffffu);
}

// A picture painted piece by piece (the backdrop's tiles, the bands of a repaint, the
// rectangles the window redraws) must be the picture painted whole, to the pixel: colours
// that vary along a row are stepped from the same place whatever the clip.
TEST(Raster, PaintedInPiecesIsPaintedWhole) {
    auto c = [](float x, float y, std::uint8_t r, std::uint8_t a) {
        return Vertex{x, y, r, 40, static_cast<std::uint8_t>(255 - r), a, 0, 0};
    };
    struct Case {
        const char* name;
        std::vector<Vertex> triangles;
        bool asOne;  // one translucent layer (overlaps blend once)
    };
    const std::vector<Case> cases = {
        {"a gradient over every tile",
         {c(-7.3f, 2.2f, 0, 255), c(101.6f, 11.9f, 255, 30), c(40.4f, 99.1f, 90, 140)},
         false},
        {"edges on the tile edges",
         {c(32, 32, 200, 128), c(64, 32, 200, 128), c(32, 64, 200, 128), c(64, 32, 10, 255),
          c(64, 64, 10, 0), c(32, 64, 10, 255)},
         false},
        {"a sliver along a band's edge",
         {c(0.4f, 49.5f, 60, 255), c(95.7f, 50.5f, 60, 0), c(3.1f, 50.6f, 60, 255)},
         false},
        {"overlapping translucent pieces",
         {c(5.5f, 5.5f, 120, 200), c(90.2f, 20.1f, 120, 10), c(30.3f, 88.8f, 120, 160),
          c(31.9f, 1.2f, 120, 90), c(94.4f, 70.7f, 120, 220), c(2.2f, 60.6f, 120, 0)},
         true},
    };
    const int size = 96;
    const Rect all{0, 0, size, size};
    const std::vector<std::vector<Rect>> cuts = {
        [] {  // tiles of 32
            std::vector<Rect> tiles;
            for (int y = 0; y < 96; y += 32)
                for (int x = 0; x < 96; x += 32) tiles.push_back(Rect::fromXYWH(x, y, 32, 32));
            return tiles;
        }(),
        {Rect{0, 0, 96, 17}, Rect{0, 17, 96, 50}, Rect{0, 50, 96, 96}},  // uneven bands
        {Rect{0, 0, 41, 96}, Rect{41, 0, 96, 96}},                       // columns
    };
    for (const Case& k : cases) {
        std::vector<int> idx(k.triangles.size());
        for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
        auto paint = [&](Canvas& canvas, const Rect& clip) {
            (k.asOne ? render::fillTrianglesAsOne : render::fillTriangles)(
                canvas.target(), clip, k.triangles.data(), idx.data(), idx.size());
        };
        Canvas whole(size, size);
        paint(whole, all);
        for (std::size_t cut = 0; cut < cuts.size(); ++cut) {
            Canvas pieces(size, size);
            for (const Rect& r : cuts[cut]) paint(pieces, r);
            EXPECT_EQ(pieces.pixels, whole.pixels) << k.name << ", cut " << cut;
        }
    }
}

// The frame diff: what changed, and only that, is redrawn.
render::DrawList frame(std::vector<std::pair<std::uint64_t, Rect>> items) {
    render::DrawList list;
    for (auto& [key, bounds] : items) {
        render::DrawCommand cmd;
        cmd.key = key;
        cmd.bounds = bounds;
        list.commands.push_back(cmd);
    }
    return list;
}

TEST(FrameDiff, RedrawsWhereSomethingMovedAppearedOrWent) {
    const Rect area{0, 0, 640, 960};
    render::FrameDiff diff;
    auto still = Rect{10, 10, 100, 100}, box = Rect{300, 500, 340, 540};
    EXPECT_EQ(diff.update(frame({{1, still}, {2, box}}), area),
              std::vector<Rect>{area});                                     // first frame: all
    EXPECT_TRUE(diff.update(frame({{1, still}, {2, box}}), area).empty());  // nothing changed
    // The box moved (a new key and place): its old and new places, merged, grown by the margin.
    auto moved = Rect{310, 500, 350, 540};
    auto rects = diff.update(frame({{1, still}, {3, moved}}), area, 2);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (Rect{298, 498, 352, 542}));
    // The box went away: only where it was.
    rects = diff.update(frame({{1, still}}), area, 2);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (Rect{308, 498, 352, 542}));
    diff.reset();
    EXPECT_EQ(diff.update(frame({{1, still}}), area), std::vector<Rect>{area});
}

TEST(FrameDiff, ManyChangesMergeAndStayInTheArea) {
    const Rect area{0, 0, 640, 960};
    render::FrameDiff diff;
    std::vector<std::pair<std::uint64_t, Rect>> a, b;
    for (int i = 0; i < 20; ++i) {
        a.push_back({static_cast<std::uint64_t>(i), Rect::fromXYWH(i * 30.0, i * 45.0, 10, 10)});
        b.push_back(
            {static_cast<std::uint64_t>(100 + i), Rect::fromXYWH(i * 30.0 + 5, i * 45.0, 10, 10)});
    }
    a.push_back({999, Rect{-50, -50, 20, 20}});  // partly off the stage
    diff.update(frame(a), area);
    auto rects = diff.update(frame(b), area, 2, 8);
    EXPECT_LE(rects.size(), 8u);
    for (const Rect& r : rects) {
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, 640);
        EXPECT_LE(r.bottom, 960);
    }
    // Every change is inside some redrawn rectangle.
    for (const auto& [key, bounds] : b) {
        bool covered = false;
        for (const Rect& r : rects)
            covered |=
                r.contains({bounds.left, bounds.top}) && r.contains({bounds.right, bounds.bottom});
        EXPECT_TRUE(covered) << "item " << key;
    }
}

}  // namespace

namespace {

TEST(FrameDiff, ShapesThatSwapTheirStackingAreRedrawn) {
    const base::Rect area{0, 0, 640, 960};
    render::FrameDiff diff;
    auto lower = base::Rect{100, 100, 200, 200}, upper = base::Rect{150, 150, 250, 250},
         aside = base::Rect{400, 400, 420, 420};
    diff.update(frame({{1, lower}, {2, upper}, {3, aside}}), area);
    auto rects = diff.update(frame({{2, upper}, {1, lower}, {3, aside}}), area, 2);
    ASSERT_FALSE(rects.empty());
    bool overlapCovered = false;
    for (const auto& r : rects) {
        overlapCovered |= r.contains({150, 150}) && r.contains({200, 200});
        EXPECT_FALSE(r.contains({410, 410})) << "the shape that kept its place is left alone";
    }
    EXPECT_TRUE(overlapCovered);
    EXPECT_TRUE(diff.update(frame({{2, upper}, {1, lower}, {3, aside}}), area).empty());
}

}  // namespace
