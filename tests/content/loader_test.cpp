// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <variant>

#include "content/loader.hpp"
#include "content/test_support.hpp"

namespace {

// Every feature of the format once; the schema test checks the same file.
std::string smallFile() {
    std::ifstream in(std::string(MIRUDAN_TEST_DIR) + "/content/valid/small.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Loader, ReadsShapesKeysLabelsAndProps) {
    auto r = content::loadString(smallFile(), "small.json");
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    const auto& lib = r.content->library;
    const auto* box = lib.find("Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->controller, "CardboardBox");
    EXPECT_EQ(box->frameCount, 2);
    EXPECT_EQ(box->frameOf("failed"), 2);
    EXPECT_EQ(box->props.at("turnStep"), "-2");
    EXPECT_EQ(box->props.at("kind"), "paper");
    EXPECT_EQ(box->props.at("speed"), "1.5");
    ASSERT_EQ(box->layers.size(), 3u);

    const auto& art = box->layers[0];
    EXPECT_FALSE(art.isInstance());
    EXPECT_EQ(art.from, 1);
    EXPECT_EQ(art.to, 1);
    const auto& rr = std::get<clip::RoundRect>(art.shapes[0].geometry);
    EXPECT_EQ(rr.w, 60);
    EXPECT_EQ(rr.radius, 8);
    EXPECT_EQ(art.shapes[0].paint.fill, (clip::Color{0xc8, 0x93, 0x5a, 255}));
    EXPECT_EQ(art.shapes[0].paint.stroke, (clip::Color{0x6b, 0x4a, 0x2b, 0x80}));
    EXPECT_EQ(art.shapes[0].paint.strokeWidth, 3);
    EXPECT_EQ(art.shapes[1].paint.strokeWidth, 0);

    const auto& art2 = box->layers[1];
    EXPECT_EQ(std::get<clip::Polygon>(art2.shapes[0].geometry).points.size(), 3u);
    EXPECT_EQ(art2.shapes[0].paint.join, clip::LineJoin::Miter);
    const auto& line = std::get<clip::Polyline>(art2.shapes[1].geometry);
    EXPECT_EQ(line.width, 6);
    EXPECT_EQ(line.cap, clip::LineCap::Square);
    EXPECT_TRUE(line.closed);
    const auto& text = std::get<clip::Text>(art2.shapes[2].geometry);
    EXPECT_EQ(text.text, "スタート");
    EXPECT_EQ(text.align, clip::TextAlign::Center);
    EXPECT_TRUE(text.bold);
    EXPECT_EQ(text.pos, (clip::Vec2{1, 2}));
    // A text's outline: colour, how far outside the letters, corners.
    const auto& textPaint = art2.shapes[2].paint;
    EXPECT_EQ(textPaint.stroke, (clip::Color{0x3a, 0x26, 0x18, 255}));
    EXPECT_EQ(textPaint.strokeWidth, 6);
    EXPECT_EQ(textPaint.join, clip::LineJoin::Miter);

    // `at` is one keyframe on the layer's first frame; the layer spans every frame.
    const auto& hit = box->layers[2];
    EXPECT_EQ(hit.name, "hitMc");
    EXPECT_EQ(hit.clipDef, "Hit");
    EXPECT_EQ(hit.from, 1);
    EXPECT_EQ(hit.to, 2);
    ASSERT_EQ(hit.keys.size(), 1u);
    EXPECT_EQ(hit.keys[0].frame, 1);
    EXPECT_EQ(hit.keys[0].transform, (base::Transform{3, 4, 90, 2, 0.5}));
    EXPECT_EQ(hit.keys[0].alpha, 0.5);
}

TEST(Loader, KeyframesTakeMissingValuesFromTheOneBefore) {
    auto r = content::loadString(smallFile(), "small.json");
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    const auto& keys = r.content->library.find("Screen")->layers[1].keys;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].transform, (base::Transform{100, 300, 0, 1, 1}));
    EXPECT_EQ(keys[0].ease, clip::Ease::InOut);
    EXPECT_EQ(keys[1].transform, (base::Transform{540, 300, 90, 2, 2}));
    EXPECT_EQ(keys[1].ease, clip::Ease::Linear);
    EXPECT_EQ(keys[2].transform, (base::Transform{540, 300, 90, 2, 2}));
    EXPECT_EQ(keys[2].alpha, 0);
    EXPECT_EQ(keys[1].alpha, 1);
}

TEST(Loader, PlaceholderIdIsCheckedForEveryPropValue) {
    // "Course{stage}" takes stage 1 from the definition and 2 from Root's instance.
    std::string text = smallFile();
    auto ok = content::loadString(text, "small.json");
    ASSERT_TRUE(ok.ok()) << errorsOf(ok);
    auto at = text.find(R"("Course2": {},)");
    text.erase(at, std::string(R"("Course2": {},)").size());
    auto r = content::loadString(text, "small.json");
    ASSERT_EQ(r.errors.size(), 1u) << errorsOf(r);
    EXPECT_EQ(r.errors[0].pointer, "/clips/Screen/layers/0/clip");
    EXPECT_EQ(r.errors[0].message, "unknown clip 'Course2' (from 'Course{stage}' with stage = 2)");
}

}  // namespace
