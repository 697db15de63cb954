// SPDX-License-Identifier: MIT
// The content check reads the controllers' declared parts: a child of the wrong controller
// and a piece whose fixed parent links do not reach its owner are refused when content
// loads, at the layer that places them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/loader.hpp"
#include "game/controllers.hpp"

namespace {

// A small game screen that is sound as it stands: one course holding the goal, three stars
// and a hazard, with `PIECE_IN_COURSE`, `PIECE_IN_MOVE` and `BOX` swapped in per case.
constexpr const char* kFixture = R"({"$schema": "s", "clips": {
  "Art": {"layers": [{"shapes": [{"circle": [0, 0, 10]}]}]},
  "Btn": {"controller": "PressButton", "frames": 2, "labels": {"off": 1}},
  "Box": {"controller": "CardboardBox", "frames": 2,
          "layers": [{"name": "hitMc", "clip": "Art", "frames": [1, 2]}]},
  "Star": {"controller": "StarPickup", "frames": 2, "layers": [{"name": "hitMc", "clip": "Art"}]},
  "Spinner": {"controller": "Hazard", "layers": [{"name": "hitMc", "clip": "Art"}]},
  "Window": {"controller": "PauseWindow", "frames": 2,
             "layers": [{"name": "can_btn1", "clip": "Btn", "frames": 2}]},
  "Move": {"controller": "LineMove", "layers": [
    {"name": "hitMc", "clip": "Art"},
    {"name": "app1", "clip": "Star"}, {"name": "app2", "clip": "Star"},
    {"name": "app3", "clip": "Star"}PIECE_IN_MOVE]},
  "Track": {"controller": "Course", "layers": [
    {"name": "linemove", "clip": "Move"}PIECE_IN_COURSE]},
  "AppRoot": {"layers": [{"name": "game1", "clip": "Screen"}]},
  "Screen": {"controller": "GameScreen", "frames": 2, "props": {"stage": "1"}, "layers": [
    {"name": "lineMC", "clip": "Track", "frames": 2},
    {"name": "dBox", "clip": "BOX", "frames": 2},
    {"name": "star", "clip": "Art", "frames": [1, 2]},
    {"name": "pauseBtn", "clip": "Btn", "frames": [1, 2]},
    {"name": "pausew", "clip": "Window", "frames": [1, 2]},
    {"name": "level", "clip": "Art", "frames": [1, 2]}]}
}})";

constexpr const char* kHazard = R"(, {"name": "hazard1", "clip": "Spinner"})";

std::string fixture(std::string inCourse, std::string inMove, std::string box) {
    std::string text = kFixture;
    auto put = [&](const std::string& key, const std::string& value) {
        text.replace(text.find(key), key.size(), value);
    };
    put("PIECE_IN_MOVE", inMove);
    put("PIECE_IN_COURSE", inCourse);
    put("BOX", box);
    return text;
}

struct CheckCase {
    const char* name;
    std::string inCourse, inMove, box;
    std::vector<std::string> errors;  // formatted, without the file's line and column
};

class PlacementCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(PlacementCheck, RefusesWhatCannotReachItsParts) {
    const auto& c = GetParam();
    auto r = content::loadString(fixture(c.inCourse, c.inMove, c.box), "stage.json",
                                 game::checkControllers);
    std::vector<std::string> got;
    for (auto e : r.errors) {
        // The fixture's root stands in for the game's and has no controller of its own.
        if (e.pointer == "/clips/AppRoot/layers/0") continue;
        e.line = 0;
        got.push_back(e.format());
    }
    EXPECT_EQ(got, c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementCheck,
    testing::Values(
        CheckCase{"HazardInTheCourse", kHazard, "", "Box", {}},
        // One level too deep: two links up from the hazard is the course, not the screen.
        CheckCase{"HazardMovedIntoLineMove",
                  "",
                  kHazard,
                  "Box",
                  {"stage.json: /clips/Move/layers/4: clip 'Move': child 'hazard1' is 'Spinner' "
                   "(Hazard), which must sit 2 parent links below a GameScreen; here 2 links "
                   "up is 'Track' (Course)"}},
        // A star straight in the course: its three links go past the screen.
        CheckCase{
            "StarInTheCourse",
            R"(, {"name": "extra", "clip": "Star"})",
            "",
            "Box",
            {"stage.json: /clips/Track/layers/1: clip 'Track': child 'extra' is 'Star' "
             "(StarPickup), which must sit 3 parent links below a GameScreen; here 3 links up "
             "is 'AppRoot' without a controller"}},
        CheckCase{"BoxOfAnotherController",
                  "",
                  "",
                  "Spinner",
                  {"stage.json: /clips/Screen/layers/1: clip 'Screen' (GameScreen): child "
                   "'dBox' is 'Spinner' (Hazard), not a CardboardBox",
                   "stage.json: /clips/Screen/layers/1: clip 'Screen': child 'dBox' is "
                   "'Spinner' (Hazard), which must sit 2 parent links below a GameScreen; "
                   "here 2 links up is 'AppRoot' without a controller"}},
        CheckCase{"BoxWithoutController",
                  "",
                  "",
                  "Art",
                  {"stage.json: /clips/Screen/layers/1: clip 'Screen' (GameScreen): child "
                   "'dBox' is 'Art' without a controller, not a CardboardBox"}}),
    [](const auto& info) { return info.param.name; });

// The fault this check was made for, on the real content: stage 13's hazard moved from its
// course into the course's `linemove`.
TEST(ContentCheck, TheGameRefusesStage13sHazardOneLevelTooDeep) {
    auto loaded = content::loadDirectories({MIRUDAN_CONTENT_DIR}, game::checkControllers);
    ASSERT_TRUE(loaded.ok());
    content::Content content = *loaded.content;
    auto course = *content.library.find("Course13");
    auto move = *content.library.find("S13_LineMove");
    auto it = std::find_if(course.layers.begin(), course.layers.end(),
                           [](const clip::Layer& l) { return l.name == "hazard1"; });
    ASSERT_NE(it, course.layers.end());
    clip::Layer hazard = *it;
    // The course's frames are not the one frame of its `linemove`: still there, on frame 1.
    hazard.from = hazard.to = 1;
    if (hazard.keys.size() > 1) hazard.keys.resize(1);
    for (auto& key : hazard.keys) key.frame = 1;
    move.layers.push_back(hazard);
    course.layers.erase(it);
    const std::string at = "/clips/S13_LineMove/layers/" + std::to_string(move.layers.size() - 1);
    content.library.add(course);
    content.library.add(move);

    auto errors = content::validate(content, game::checkControllers);
    std::string all;
    for (const auto& e : errors) all += e.format() + "\n";
    ASSERT_EQ(errors.size(), 1u) << all;
    EXPECT_TRUE(errors[0].file.ends_with("stages/stage13.json")) << errors[0].file;
    EXPECT_EQ(errors[0].pointer, at);
    EXPECT_NE(errors[0].message.find("child 'hazard1'"), std::string::npos) << errors[0].message;
    EXPECT_NE(errors[0].message.find("2 links up is 'Course13' (Course)"), std::string::npos)
        << errors[0].message;
}

}  // namespace
