// SPDX-License-Identifier: MIT
// The anti-aliased drawing covers as much of each pixel as the shape really does:
// summed over a picture, the ink equals the shape's area, with the window's one-sample
// fringe and with the PNG path's supersampling alike. A fringe that fattens or thins
// every edge by half a pixel is off by several percent here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "clip/scene.hpp"
#include "painter.hpp"

namespace {

struct Case {
    const char* name;
    clip::Shape shape;
    double area;  // in stage units squared
};

clip::Paint black() {
    return clip::Paint{clip::Color{0, 0, 0, 255}, {}, 0, clip::LineJoin::Round};
}

std::vector<Case> cases() {
    const double s = std::sqrt(0.5);
    return {
        {"Circle", {clip::Circle{{50, 50}, 23.3}, black()}, std::numbers::pi * 23.3 * 23.3},
        {"TurnedSquare",
         {clip::Polygon{
              {{50, 50 - 30 * s}, {50 + 30 * s, 50}, {50, 50 + 30 * s}, {50 - 30 * s, 50}}},
          black()},
         2 * (30 * s) * (30 * s)},
        {"ThinSliver",
         {clip::Polygon{{{10.3, 40.2}, {90.1, 43.7}, {90.1, 45.9}, {10.3, 42.4}}}, black()},
         79.8 * 2.2},
        {"RoundCapLine",
         {clip::Polyline{
              {{20.5, 30.5}, {80.5, 70.5}}, 6, clip::LineJoin::Round, clip::LineCap::Butt, false},
          clip::Paint{{}, clip::Color{0, 0, 0, 255}, 0, clip::LineJoin::Round}},
         std::hypot(60.0, 40.0) * 6},
    };
}

class Coverage : public testing::TestWithParam<std::tuple<Case, int>> {};

TEST_P(Coverage, InkEqualsArea) {
    const auto& [c, supersample] = GetParam();
    clip::Library library;
    library.add(clip::ClipDef{.id = "Shape", .layers = {clip::Layer{.shapes = {c.shape}}}});
    clip::Scene scene(library, [](clip::Clip&) { return nullptr; });
    scene.createRoot("Shape");
    SDL_Surface* picture =
        render::renderAreaToSurface(*scene.root(), base::Rect{0, 0, 100, 100}, 1, supersample, "");
    ASSERT_NE(picture, nullptr) << SDL_GetError();
    double ink = 0;
    SDL_LockSurface(picture);
    for (int y = 0; y < picture->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(picture->pixels) + y * picture->pitch);
        for (int x = 0; x < picture->w; ++x)
            ink += (255 - (row[x] & 0xff)) / 255.0;  // black on white
    }
    SDL_UnlockSurface(picture);
    SDL_FreeSurface(picture);
    EXPECT_NEAR(ink, c.area, c.area * 0.01) << "supersample " << supersample;
}

INSTANTIATE_TEST_SUITE_P(Shapes, Coverage,
                         testing::Combine(testing::ValuesIn(cases()), testing::Values(1, 4)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_x" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace

namespace {

TEST(Coverage, TranslucentStrokesDoNotDarkenWhereTheirPiecesOverlap) {
    for (auto join : {clip::LineJoin::Round, clip::LineJoin::Miter, clip::LineJoin::Bevel}) {
        clip::Shape line{
            clip::Polyline{{{10, 80}, {50, 20}, {90, 80}}, 10, join, clip::LineCap::Round, false},
            clip::Paint{{}, clip::Color{0, 0, 0, 128}, 0, clip::LineJoin::Round}};
        clip::Library library;
        library.add(clip::ClipDef{.id = "Line", .layers = {clip::Layer{.shapes = {line}}}});
        clip::Scene scene(library, [](clip::Clip&) { return nullptr; });
        scene.createRoot("Line");
        SDL_Surface* picture =
            render::renderAreaToSurface(*scene.root(), base::Rect{0, 0, 100, 100}, 1, 1, "");
        ASSERT_NE(picture, nullptr);
        auto ink = [&](int x, int y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(picture->pixels) + y * picture->pitch);
            return 255 - static_cast<int>(row[x] & 0xff);
        };
        int middle = ink(30, 50), corner = ink(50, 24), end = ink(11, 80);
        EXPECT_NEAR(corner, middle, 2) << "join " << static_cast<int>(join);
        EXPECT_NEAR(end, middle, 2) << "cap, join " << static_cast<int>(join);
        SDL_FreeSurface(picture);
    }
}

}  // namespace

namespace {

// Where a stroke's segment meets its join or cap, the two pieces' hard edges run along the
// same line; at 45 degrees through pixel centres, rounding must not leave a centre to
// neither of them. Every pixel well inside the stroke gets its whole colour, wherever the
// path lies between pixels.
TEST(Coverage, NoGapWhereAStrokeMeetsItsJoinsAndCaps) {
    for (int shift = 0; shift < 16; ++shift)
        for (auto join : {clip::LineJoin::Round, clip::LineJoin::Miter, clip::LineJoin::Bevel}) {
            for (auto cap : {clip::LineCap::Round, clip::LineCap::Square, clip::LineCap::Butt}) {
                std::vector<base::Vec2> path{{8, 5}, {32, 29}, {62, -1}, {62, 40}, {92, 70}};
                for (base::Vec2& p : path) p = p + base::Vec2{shift * 0.125, 10 + shift * 0.25};
                clip::Shape line{
                    clip::Polyline{path, 9, join, cap, false},
                    clip::Paint{{}, clip::Color{0, 0, 0, 255}, 0, clip::LineJoin::Round}};
                auto wellInside = [&](double x, double y) {
                    for (int k = 0; k < 64; ++k) {
                        double t = k * std::numbers::pi / 32;
                        if (!clip::shapeContains(line, {x + std::cos(t), y + std::sin(t)}))
                            return false;
                    }
                    return true;
                };
                clip::Library library;
                library.add(clip::ClipDef{.id = "Line", .layers = {clip::Layer{.shapes = {line}}}});
                clip::Scene scene(library, [](clip::Clip&) { return nullptr; });
                scene.createRoot("Line");
                SDL_Surface* picture = render::renderAreaToSurface(
                    *scene.root(), base::Rect{0, 0, 100, 100}, 1, 1, "");
                ASSERT_NE(picture, nullptr);
                int inked = 0, gaps = 0;
                std::string first;
                for (int y = 0; y < 100; ++y) {
                    const auto* row = reinterpret_cast<const std::uint32_t*>(
                        static_cast<const std::uint8_t*>(picture->pixels) + y * picture->pitch);
                    for (int x = 0; x < 100; ++x) {
                        if ((row[x] & 0xff) <= 2) {
                            ++inked;
                        } else if (wellInside(x + 0.5, y + 0.5) && ++gaps == 1) {
                            first = std::to_string(x) + ", " + std::to_string(y);
                        }
                    }
                }
                SDL_FreeSurface(picture);
                EXPECT_GT(inked, 400);
                EXPECT_EQ(gaps, 0)
                    << "join " << static_cast<int>(join) << ", cap " << static_cast<int>(cap)
                    << ", shift " << shift << ": first at " << first;
            }
        }
}

}  // namespace

namespace {

// A fill drawn under its own outline looks just as the same fill drawn alone with the
// outline drawn over it, whether the outline is opaque and wide, thin or translucent.
TEST(Coverage, AFillUnderItsOutlineLooksAsIfDrawnAlone) {
    const clip::Color fill{217, 160, 102, 255}, dark{58, 38, 24, 255}, faded{58, 38, 24, 120};
    const clip::Geometry sharp = clip::Polygon{{{10, 80}, {50, 12}, {58, 80}}};
    const clip::Geometry box = clip::Polygon{{{12, 14}, {88, 16}, {84, 86}, {16, 84}}};
    struct Case {
        const char* name;
        clip::Geometry geometry;
        clip::Color stroke;
        double width;
        clip::LineJoin join;
    };
    const Case cases[] = {
        {"box, round join", box, dark, 6, clip::LineJoin::Round},
        {"sharp corner, miter", sharp, dark, 6, clip::LineJoin::Miter},
        {"sharp corner, bevel", sharp, dark, 6, clip::LineJoin::Bevel},
        {"circle", clip::Circle{{50, 50}, 33.3}, dark, 7, clip::LineJoin::Round},
        {"round rectangle", clip::RoundRect{14, 20, 70, 55, 12}, dark, 5, clip::LineJoin::Round},
        {"thin outline", box, dark, 1.2, clip::LineJoin::Round},
        {"translucent outline", box, faded, 6, clip::LineJoin::Round},
    };
    auto render = [](std::vector<clip::Shape> shapes, double scale) {
        clip::Library library;
        library.add(
            clip::ClipDef{.id = "Art", .layers = {clip::Layer{.shapes = std::move(shapes)}}});
        clip::Scene scene(library, [](clip::Clip&) { return nullptr; });
        scene.createRoot("Art");
        SDL_Surface* picture =
            render::renderAreaToSurface(*scene.root(), base::Rect{0, 0, 100, 100}, scale, 1, "");
        std::vector<std::uint32_t> pixels;
        for (int y = 0; picture && y < picture->h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(picture->pixels) + y * picture->pitch);
            pixels.insert(pixels.end(), row, row + picture->w);
        }
        SDL_FreeSurface(picture);
        return pixels;
    };
    for (const Case& c : cases) {
        for (double scale : {1.0, 2.3}) {
            const clip::Shape both{c.geometry, clip::Paint{fill, c.stroke, c.width, c.join}};
            const clip::Shape alone{c.geometry, clip::Paint{fill, {}, 0, c.join}};
            const clip::Shape outline{c.geometry, clip::Paint{{}, c.stroke, c.width, c.join}};
            const auto together = render({both}, scale), apart = render({alone, outline}, scale);
            ASSERT_FALSE(together.empty());
            std::size_t differ = 0;
            for (std::size_t i = 0; i < together.size(); ++i) differ += together[i] != apart[i];
            EXPECT_EQ(differ, 0u) << c.name << " at scale " << scale;
        }
    }
}

}  // namespace
