// SPDX-License-Identifier: MIT
// Typed parts: filled when the child is made, cleared when it goes, the wrong controller
// left out and reported; owners found once; controllers exit before the next frame's
// children are made; re-entering a frame makes its own children afresh.
#include <gtest/gtest.h>

#include "clip/parts.hpp"
#include "scene_fixture.hpp"

namespace cliptest {
namespace {

std::vector<std::string>* gLog = nullptr;
void note(const std::string& s) {
    if (gLog) gLog->push_back(s);
}

class Holder;

struct Kid : clip::Controller {
    struct Parts : clip::PartSet {
        using PartSet::PartSet;
        clip::Up<Holder, 1> holder{*this};
    };
    explicit Kid(Clip& c) : Controller(c), parts(c) {
        c.setFrameAction(1, [this] { note(clip().name() + " enters"); });
    }
    void exit() override { note(clip().name() + " exits"); }
    Parts parts;
};

struct HolderParts : clip::PartSet {
    using PartSet::PartSet;
    clip::Part<Kid> kid{*this, "kid", {2}};
    clip::Part<Clip> art{*this, "art", {1}};
};

class Holder : public clip::Controller, public HolderParts {
public:
    explicit Holder(Clip& c) : Controller(c), HolderParts(c) {
        for (int f = 1; f <= 3; ++f) {
            c.setFrameAction(f, [this, f] {
                note("holder:" + std::to_string(f) + (kid ? " kid" : "") + (art ? " art" : ""));
            });
        }
    }
    void exit() override { note("holder exits"); }
};

class Parts : public testing::Test {
protected:
    void SetUp() override {
        gLog = &log;
        scene =
            std::make_unique<clip::Scene>(lib, [](Clip& c) -> std::unique_ptr<clip::Controller> {
                if (c.def().controller == "Holder") return clip::makeController<Holder>(c);
                if (c.def().controller == "Kid") return clip::makeController<Kid>(c);
                return nullptr;
            });
        scene->setProblemSink([this](const std::string& line) { problems.push_back(line); });
    }
    void TearDown() override { gLog = nullptr; }
    void add(ClipDef d, std::string controller = "") {
        d.controller = std::move(controller);
        lib.add(std::move(d));
    }

    clip::Library lib;
    std::unique_ptr<clip::Scene> scene;
    std::vector<std::string> log, problems;
};

TEST_F(Parts, FilledBeforeTheChildsFirstFrameAndClearedWhenItGoes) {
    add(def("Art", 1, {art(1, 1, {box(0, 0, 1, 1)})}));
    add(def("Kid", 1), "Kid");
    add(def("Holder", 3, {instance("art", "Art", 1, 1), instance("kid", "Kid", 2, 2)}), "Holder");
    add(def("Root", 1, {instance("h", "Holder", 1, 1)}));
    scene->createRoot("Root");
    auto* holder = scene->root()->child("h")->controllerAs<Holder>();
    holder->clip().gotoAndStop(2);
    ASSERT_TRUE(holder->kid);
    EXPECT_EQ(holder->kid.clip(), holder->clip().child("kid"));
    EXPECT_EQ(holder->kid->parts.holder.get(), holder);  // the kid found its owner at once
    holder->clip().gotoAndStop(3);
    EXPECT_FALSE(holder->kid);
    EXPECT_EQ(log, (std::vector<std::string>{"holder:1 art", "kid enters", "holder:2 kid",
                                             "kid exits", "holder:3"}));
    EXPECT_TRUE(problems.empty());
}

TEST_F(Parts, AChildOfAnotherControllerIsLeftOutAndReported) {
    add(def("Plain", 1));
    add(def("Holder", 2, {instance("kid", "Plain", 2, 2)}), "Holder");
    add(def("Root", 1, {instance("h", "Holder", 1, 1)}));
    scene->createRoot("Root");
    auto* holder = scene->root()->child("h")->controllerAs<Holder>();
    holder->clip().gotoAndStop(2);
    EXPECT_FALSE(holder->kid);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0],
              "clip 'h' (Holder): child 'kid' is 'Plain' without a controller, not the part's "
              "controller; left out");
}

TEST_F(Parts, AnOwnerTheLinksDoNotReachIsReported) {
    add(def("Kid", 1), "Kid");
    add(def("Root", 1, {instance("lost", "Kid", 1, 1)}));
    scene->createRoot("Root");
    auto* kid = scene->root()->child("lost")->controllerAs<Kid>();
    EXPECT_FALSE(kid->parts.holder);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0],
              "clip 'lost' (Kid): expects a Holder 1 parent link up; found 'Root' (Root)");
}

TEST_F(Parts, ControllersExitBeforeTheNextFramesChildrenAreMade) {
    add(def("Kid", 1), "Kid");
    add(def("Holder", 1, {instance("kid", "Kid", 1, 1)}), "Holder");
    add(def("Root", 2, {instance("old", "Holder", 1, 1), instance("new", "Kid", 2, 2)}));
    scene->createRoot("Root");
    log.clear();
    scene->root()->gotoAndStop(2);
    EXPECT_EQ(log, (std::vector<std::string>{"kid exits", "holder exits", "new enters"}));
}

TEST_F(Parts, ReenteringAFrameRemakesItsOwnChildrenOnly) {
    add(def("Kid", 1), "Kid");
    add(def("Root", 3, {instance("stays", "Kid", 1, 3), instance("own", "Kid", 2, 2)}));
    int actions = 0;
    scene->createRoot("Root").setFrameAction(2, [&] { ++actions; });
    Clip& root = *scene->root();
    root.gotoAndStop(2);
    Clip* own = root.child("own");
    log.clear();
    root.reenterFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"own exits", "own enters"}));
    EXPECT_NE(root.child("own"), nullptr);
    EXPECT_NE(root.child("own"), own);
    EXPECT_EQ(actions, 2);
}

}  // namespace
}  // namespace cliptest
