// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "letterbox.hpp"

namespace {

struct Case {
    const char* name;
    double pixelW, pixelH;
    double scale, left, top;
};

class LetterboxFit : public testing::TestWithParam<Case> {};

TEST_P(LetterboxFit, StageIsWholeCentredAndMapsBothWays) {
    const Case& c = GetParam();
    auto box = render::Letterbox::fit(640, 960, c.pixelW, c.pixelH);
    EXPECT_DOUBLE_EQ(box.scale, c.scale);
    EXPECT_DOUBLE_EQ(box.left, c.left);
    EXPECT_DOUBLE_EQ(box.top, c.top);
    // The stage's corners land on the drawable's edges (or inside it), and map back.
    for (base::Vec2 corner : {base::Vec2{0, 0}, base::Vec2{640, 960}, base::Vec2{123, 456}}) {
        base::Vec2 px = box.stageToPixels().apply(corner);
        EXPECT_GE(px.x, -1e-9);
        EXPECT_LE(px.x, c.pixelW + 1e-9);
        EXPECT_LE(px.y, c.pixelH + 1e-9);
        base::Vec2 back = box.toStage(px);
        EXPECT_NEAR(back.x, corner.x, 1e-9);
        EXPECT_NEAR(back.y, corner.y, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LetterboxFit,
    testing::Values(Case{"Exact", 640, 960, 1, 0, 0}, Case{"HighDpiDouble", 1280, 1920, 2, 0, 0},
                    Case{"TallPhoneBarsTopAndBottom", 1080, 2400, 1.6875, 0, 390},
                    Case{"WideDesktopBarsLeftAndRight", 1920, 1080, 1.125, 600, 0},
                    Case{"SmallerThanStage", 320, 600, 0.5, 0, 60}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Letterbox, PointsInTheBarsAreOffStageAndClampToItsEdge) {
    auto box = render::Letterbox::fit(640, 960, 1920, 1080);  // bars of 600 px left and right
    base::Vec2 inLeftBar = box.toStage({100, 540});
    EXPECT_FALSE(box.onStage(inLeftBar));
    EXPECT_EQ(box.clampToStage(inLeftBar).x, 0);
    EXPECT_NEAR(box.clampToStage(inLeftBar).y, 480, 1e-9);
    EXPECT_TRUE(box.onStage(box.toStage({960, 540})));
}

TEST(Letterbox, EmptyDrawableKeepsAUsableMapping) {
    auto box = render::Letterbox::fit(640, 960, 0, 0);  // a minimised window
    EXPECT_EQ(box.scale, 1);
    EXPECT_TRUE(std::isfinite(box.toStage({10, 10}).x));
}

}  // namespace

namespace {

struct FitCase {
    const char* name;
    int usableX, usableY, usableW, usableH;
    render::WindowFrame frame;
    render::WindowPlace want;
};

class WindowFit : public testing::TestWithParam<FitCase> {};

// The default window with its frame fills the usable area and never leaves it.
TEST_P(WindowFit, FrameAndInsideFitTheUsableArea) {
    const FitCase& c = GetParam();
    auto got = render::fitWindow(640, 960, c.usableX, c.usableY, c.usableW, c.usableH, c.frame);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
    EXPECT_GE(got.x - c.frame.left, c.usableX);
    EXPECT_GE(got.y - c.frame.top, c.usableY);
    EXPECT_LE(got.x + got.width + c.frame.right, c.usableX + c.usableW);
    EXPECT_LE(got.y + got.height + c.frame.bottom, c.usableY + c.usableH);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFit,
    testing::Values(
        // A 1024-pixel screen with a title bar of 20 and a bottom edge of 5.
        FitCase{"TitleBar", 0, 0, 1280, 1024, {1, 20, 1, 5}, {307, 20, 666, 999}},
        FitCase{"NoWindowManager", 0, 0, 1280, 1024, {}, {299, 0, 682, 1024}},
        // A panel along the top moves the usable area down.
        FitCase{"PanelOnTop", 0, 32, 1920, 1048, {4, 30, 4, 4}, {622, 62, 676, 1014}},
        // A narrow screen limits the width instead.
        FitCase{"Narrow", 0, 0, 600, 1200, {2, 24, 2, 2}, {2, 164, 596, 894}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
