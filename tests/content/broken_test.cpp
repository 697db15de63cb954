// SPDX-License-Identifier: MIT
// Each broken fixture holds one kind of mistake and must give exactly its documented error.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "content/loader.hpp"

namespace {

struct Broken {
    const char* file;
    const char* error;  // Error::format() of the one error expected
};

const Broken kBroken[] = {
    {"syntax.json",
     "syntax.json:5:5: syntax error while parsing object - unexpected string literal; expected "
     "'}'"},
    {"duplicate_key.json",
     "duplicate_key.json:4:50: /clips/Box/labels/normal: duplicate key 'normal'"},
    {"unknown_key.json",
     "unknown_key.json:4:59: /clips/Box/layers/0/shapes/0/fil: unknown key 'fil'; did you mean "
     "'fill'?"},
    {"missing_schema.json", "missing_schema.json:1:1: missing required key '$schema'"},
    {"missing_key.json",
     "missing_key.json:6:69: /clips/Course/layers/0/keys/1: missing required key 'frame'"},
    {"wrong_type.json",
     "wrong_type.json:4:13: /clips/Box/frames: expected an integer, got a string"},
    {"label_out_of_range.json",
     "label_out_of_range.json:4:50: /clips/Box/labels/failed: frame 3 is out of range 1..2"},
    {"frame_out_of_range.json",
     "frame_out_of_range.json:7:38: /clips/Course/layers/1/frames: frame 130 is out of range "
     "1..120"},
    {"bad_colour.json",
     "bad_colour.json:4:59: /clips/Box/layers/0/shapes/0/fill: bad colour '#c8935'; expected "
     "\"#rrggbb\" or "
     "\"#rrggbbaa\""},
    {"negative_size.json",
     "negative_size.json:4:59: /clips/Box/layers/0/shapes/0/roundRect/2: width must not be "
     "negative, got -60"},
    {"negative_radius.json",
     "negative_radius.json:4:54: /clips/Dot/layers/0/shapes/0/circle/2: radius must not be "
     "negative, got -4"},
    {"negative_width.json",
     "negative_width.json:4:70: /clips/Path/layers/0/shapes/0/width: width must not be negative, "
     "got -8"},
    {"unknown_shape.json",
     "unknown_shape.json:4:37: /clips/Box/layers/0/shapes/0/rect: unknown shape kind 'rect'; "
     "expected one of: "
     "polygon, circle, roundRect, polyline, text"},
    {"unknown_ease.json",
     "unknown_ease.json:6:60: /clips/Course/layers/0/keys/0/ease: unknown ease 'easeInOut'; "
     "expected one of: "
     "linear, in, out, inOut, hold"},
    {"unknown_join.json",
     "unknown_join.json:4:70: /clips/Path/layers/0/shapes/0/join: unknown join 'sharp'; expected "
     "one of: miter, "
     "round, bevel"},
    {"unknown_cap.json",
     "unknown_cap.json:4:70: /clips/Path/layers/0/shapes/0/cap: unknown cap 'flat'; expected one "
     "of: butt, round, "
     "square"},
    {"unknown_align.json",
     "unknown_align.json:4:55: /clips/Label/layers/0/shapes/0/align: unknown align 'middle'; "
     "expected one of: left, "
     "center, right"},
    {"few_points.json",
     "few_points.json:4:39: /clips/Shard/layers/0/shapes/0/polygon: a polygon needs at least 3 "
     "points, got 2"},
    {"both_kinds.json",
     "both_kinds.json:5:24: /clips/Box/layers/0: a layer has either 'shapes' or 'clip', not both"},
    {"graphic_placed.json",
     "graphic_placed.json:4:60: /clips/Box/layers/0/at: only an instance layer ('clip') can be "
     "placed"},
    {"unknown_clip.json",
     "unknown_clip.json:5:42: /clips/Box/layers/0/clip: unknown clip 'BoxHitt'; did you mean "
     "'BoxHit'?"},
    {"placeholder_unknown_clip.json",
     "placeholder_unknown_clip.json:5:73: /clips/GameScreen/layers/0/clip: unknown clip 'Course2' "
     "(from "
     "'Course{stage}' with stage = 2)"},
    {"placeholder_no_value.json",
     "placeholder_no_value.json:4:50: /clips/GameScreen/layers/0/clip: no value for '{stage}': "
     "neither clip "
     "'GameScreen' nor any instance of it sets prop 'stage'"},
    {"keyframe_outside.json",
     "keyframe_outside.json:6:81: /clips/Course/layers/0/keys/1/frame: keyframe 90 is outside the "
     "layer's frames "
     "1..60"},
    {"keyframe_order.json",
     "keyframe_order.json:6:87: /clips/Course/layers/0/keys/2/frame: keyframe 30 does not come "
     "after keyframe 60"},
    {"name_clash.json",
     "name_clash.json:7:8: /clips/Screen/layers/1/name: child name 'pauseBtn' is already used by "
     "layer 0 on frames 1..2"},
    {"contains_itself.json",
     "contains_itself.json:4:45: /clips/Window/layers/0/clip: clip 'Panel' contains itself: Panel "
     "-> Window -> Panel"},
};

void PrintTo(const Broken& b, std::ostream* os) {
    *os << b.file;
}

class BrokenFixture : public testing::TestWithParam<Broken> {};

TEST_P(BrokenFixture, GivesItsDocumentedError) {
    const Broken& b = GetParam();
    std::ifstream in(std::string(MIRUDAN_TEST_DIR) + "/content/broken/" + b.file, std::ios::binary);
    ASSERT_TRUE(in) << b.file;
    std::stringstream text;
    text << in.rdbuf();
    auto r = content::loadString(text.str(), b.file);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.content.has_value());
    std::vector<std::string> got;
    for (const auto& e : r.errors) got.push_back(e.format());
    EXPECT_EQ(got, std::vector<std::string>{b.error});
}

INSTANTIATE_TEST_SUITE_P(Content, BrokenFixture, testing::ValuesIn(kBroken), [](const auto& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    std::erase(name, '_');
    return name;
});

TEST(BrokenContent, EveryMistakeOfAFileIsReported) {
    auto r = content::loadString(R"({"$schema": "s", "clips": {
        "A": {"frames": 0, "labels": {"x": "1"}, "layers": [{"shapes": [{"circle": [0, 0]}]}]},
        "B": {"layers": [{"clip": "Nowhere"}, {"shapes": [{"polygon": [[0, 0]], "fill": "red"}]}]}
    }})",
                                 "many.json");
    std::vector<std::string> got;
    for (const auto& e : r.errors) got.push_back(e.format());
    EXPECT_EQ(got, (std::vector<std::string>{
                       "many.json:2:15: /clips/A/frames: frames must be at least 1, got 0",
                       "many.json:2:39: /clips/A/labels/x: expected an integer, got a string",
                       "many.json:2:74: /clips/A/layers/0/shapes/0/circle: expected 3 numbers [cx, "
                       "cy, r], got 2",
                       "many.json:3:27: /clips/B/layers/0/clip: unknown clip 'Nowhere'",
                       "many.json:3:60: /clips/B/layers/1/shapes/0/polygon: a polygon needs at "
                       "least 3 points, got 1",
                       "many.json:3:81: /clips/B/layers/1/shapes/0/fill: bad colour 'red'; "
                       "expected \"#rrggbb\" or "
                       "\"#rrggbbaa\"",
                   }));
}

TEST(BrokenContent, ColumnsCountCharactersNotBytes) {
    auto r = content::loadString(
        "{\"$schema\": \"s\", \"clips\": {\"ラベル\": {\"frames\": \"2\"}}}", "u.json");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].format(),
              "u.json:1:36: /clips/ラベル/frames: expected an integer, got a string");
}

// An object's keys are kept in a short list while it has few and in a set beyond that: its
// first key repeated as the last is found at each size, across the change-over too.
TEST(BrokenContent, ARepeatedKeyIsFoundInObjectsOfAnySize) {
    for (int keys : {2, 15, 16, 17, 40}) {
        std::string labels;
        for (int i = 0; i < keys; ++i) labels += "\"l" + std::to_string(i) + "\": 1, ";
        labels += "\"l0\": 1";
        auto r = content::loadString(
            R"({"$schema": "s", "clips": {"A": {"labels": {)" + labels + "}}}}", "many.json");
        ASSERT_EQ(r.errors.size(), 1u) << keys;
        EXPECT_EQ(r.errors[0].pointer, "/clips/A/labels/l0") << keys;
        EXPECT_EQ(r.errors[0].message, "duplicate key 'l0'") << keys;
    }
}

}  // namespace
