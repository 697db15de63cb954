// SPDX-License-Identifier: MIT
// A run from the first tap: the waiting frame, the box's drag and course test, stars,
// hazards, the goal test and the course's own frames.
#include <cmath>
#include <functional>

#include "game/play/course_pieces.hpp"
#include "game/play/star_pickup.hpp"
#include "play_harness.hpp"

namespace {

using playtest::PlayTest;

class PlayWaiting : public PlayTest {};

TEST_F(PlayWaiting, OnlyAReleaseAfterAPressStartsTheRun) {
    struct Case {
        const char* name;
        std::function<void(PlayWaiting&)> act;
        bool running;
    };
    const Case cases[] = {
        {"a press alone", [](PlayWaiting& t) { t.session->pointerDown(100, 500); }, false},
        {"a press held over ticks",
         [](PlayWaiting& t) {
             t.session->pointerDown(100, 500);
             t.session->advanceTicks(30);
         },
         false},
        {"a tap anywhere", [](PlayWaiting& t) { t.tap(100, 500); }, true},
        {"a tap on the pause button",
         [](PlayWaiting& t) {
             // The button has no handler yet, so the point is found from its art.
             auto r = t.screen().pauseBtn.clip()->worldBounds();
             base::Vec2 p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
             ASSERT_TRUE(t.screen().pauseBtn.clip()->hitTestPoint(p));
             t.tap(p.x, p.y);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enter(1);
        const auto from = mark();
        c.act(*this);
        EXPECT_EQ(screen().clip().currentFrame(), c.running ? 2 : 1);
        EXPECT_EQ(screen().dBox.clip() != nullptr, c.running);
        EXPECT_EQ(sounds(from),
                  c.running ? std::vector<std::string>{"Bgm"} : std::vector<std::string>{});
        // The pause button does not react before the run.
        EXPECT_EQ(screen().pausew.clip()->currentFrame(), 1);
        session->pointerUp(100, 500);
    }
}

// The release of the click that led to the screen belongs to the screen before.
TEST_F(PlayWaiting, TheReleaseOfTheClickThatLedHereDoesNotStartTheRun) {
    // A click handler that navigates, as a stage button does.
    base::Subscription sub = root().clip().onClick([&](const clip::PointerEvent&) {
        sub.reset();
        root().gotoLabel("game1");
    });
    tap(320, 40);
    ASSERT_EQ(label(), "game1");
    EXPECT_EQ(screen().clip().currentFrame(), 1);
    tap(320, 40);
    EXPECT_EQ(screen().clip().currentFrame(), 2);
}

class PlayBox : public PlayTest {};

// The course test of a tick checks where the previous tick's follow step put the box.
TEST_F(PlayBox, LeavingTheCourseFailsOneTickLater) {
    startRun(1);
    session->pointerDown(320, 700);
    session->pointerMove(400, 700);  // the box will follow to x 400: off the track (260..380)
    const auto from = mark();
    session->advanceTicks(1);
    EXPECT_EQ(boxClip().x(), 400);
    EXPECT_TRUE(sounds(from).empty());
    EXPECT_EQ(boxClip().currentFrame(), 1);
    session->advanceTicks(1);
    EXPECT_EQ(sounds(from), std::vector<std::string>{"Scream"});
    EXPECT_EQ(boxClip().currentFrame(), 2);
    EXPECT_FALSE(box().live());
    // The failed box no longer follows the finger.
    session->pointerMove(200, 300);
    session->advanceTicks(3);
    EXPECT_EQ(boxClip().x(), 400);
    EXPECT_EQ(boxClip().y(), 700);
}

TEST_F(PlayBox, AStartOffTheCourseFailsOnTheFirstTick) {
    startRun(2);
    EXPECT_EQ(boxClip().x(), 320);
    EXPECT_EQ(boxClip().y(), 700);
    const auto from = mark();
    session->advanceTicks(1);
    EXPECT_EQ(sounds(from), std::vector<std::string>{"Scream"});
    EXPECT_EQ(boxClip().currentFrame(), 2);
    EXPECT_TRUE(box().control()) << "the miss pauses a live box";
}

// The box keeps the offset it had from the finger at the press and stays within the
// stage, bounds included; past an edge it waits there and takes the offset up again.
TEST_F(PlayBox, FollowsTheFingerWithItsOffsetWithinTheStage) {
    struct Step {
        double fingerX, fingerY;
        double boxX, boxY;
    };
    struct Case {
        const char* name;
        double pressX, pressY;  // the box is at (320, 700)
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a press far away does not make the box jump",
         100,
         300,
         {{100, 300, 320, 700}, {150, 250, 370, 650}, {90, 310, 310, 710}}},
        {"left edge", 320, 700, {{-40, 700, 0, 700}, {0, 700, 0, 700}, {10, 700, 10, 700}}},
        {"right edge",
         320,
         700,
         {{640, 700, 640, 700}, {700, 700, 640, 700}, {630, 700, 630, 700}}},
        {"top edge", 320, 700, {{320, 0, 320, 0}, {320, -80, 320, 0}, {320, 5, 320, 5}}},
        {"bottom edge",
         320,
         700,
         {{320, 960, 320, 960}, {320, 1100, 320, 960}, {320, 950, 320, 950}}},
        {"an offset past the edge and back",
         100,
         300,
         {{500, 300, 640, 700}, {300, 300, 520, 700}, {100, -500, 320, 0}, {100, 300, 320, 700}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startRun(3);
        session->pointerDown(c.pressX, c.pressY);
        for (const auto& s : c.steps) {
            session->pointerMove(s.fingerX, s.fingerY);
            session->advanceTicks(1);
            EXPECT_EQ(boxClip().x(), s.boxX) << s.fingerX << "," << s.fingerY;
            EXPECT_EQ(boxClip().y(), s.boxY) << s.fingerX << "," << s.fingerY;
        }
        // The whole stage is course: the bounds themselves are on it.
        session->advanceTicks(1);
        EXPECT_TRUE(box().live());
        session->pointerUp(0, 0);
        session->advanceTicks(1);
        EXPECT_FALSE(box().dragging());
    }
}

// Presses reach the box wherever they land, the pause button included.
TEST_F(PlayBox, APressOnThePauseButtonAlsoDragsTheBox) {
    startRun(3);
    auto at = session->pointOnClip("game3/pauseBtn");
    ASSERT_TRUE(at);
    session->pointerDown(at->x, at->y);
    session->pointerMove(at->x - 30, at->y + 40);
    session->advanceTicks(1);
    EXPECT_EQ(boxClip().x(), 290);
    EXPECT_EQ(boxClip().y(), 740);
    session->pointerUp(at->x - 30, at->y + 40);  // off the button: no click
    EXPECT_EQ(screen().pausew.clip()->currentFrame(), 1);
}

TEST_F(PlayBox, AReleaseLeavesTheBoxWhereItIsAndTheNextPressTakesANewOffset) {
    startRun(3);
    session->pointerDown(320, 700);
    session->pointerMove(300, 650);
    session->advanceTicks(1);
    session->pointerUp(300, 650);
    session->pointerMove(100, 100);
    session->advanceTicks(2);
    EXPECT_EQ(boxClip().x(), 300);
    EXPECT_EQ(boxClip().y(), 650);
    session->pointerDown(100, 100);
    session->pointerMove(110, 90);
    session->advanceTicks(1);
    EXPECT_EQ(boxClip().x(), 310);
    EXPECT_EQ(boxClip().y(), 640);
}

class PlayStars : public PlayTest {
public:
    game::StarPickup& starAt(int i) {
        return *screen()
                    .lineMC.clip()
                    ->find("linemove/app" + std::to_string(i))
                    ->controllerAs<game::StarPickup>();
    }
};

TEST_F(PlayStars, EachStarCountsOnceAndTheCounterMovesOn) {
    startRun(1);
    grab(120, 800);
    dragBoxTo(320, 380);  // over all three stars, short of the goal
    EXPECT_EQ(screen().sflag, 3);
    EXPECT_EQ(screen().star.clip()->currentFrame(), 4);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(starAt(i).hit()) << i;
        EXPECT_EQ(screen().lineMC.clip()->find("linemove/app" + std::to_string(i))->currentFrame(),
                  2);
    }
    dragBoxTo(320, 700);  // and back over them
    EXPECT_EQ(screen().sflag, 3);
    EXPECT_EQ(screen().star.clip()->currentFrame(), 4);
}

TEST_F(PlayStars, ATakenStarStaysTakenThroughAPauseAndTheOthersTestAgain) {
    startRun(1);
    grab(120, 800);
    dragBoxTo(320, 560);  // the first star
    ASSERT_EQ(screen().sflag, 1);
    session->pointerUp(0, 0);
    session->deactivate();
    session->advanceTicks(5);
    session->activate();
    EXPECT_TRUE(starAt(1).hit());
    EXPECT_FALSE(starAt(2).hit());
    grab(120, 660);
    dragBoxTo(320, 440);
    EXPECT_EQ(screen().sflag, 2);
    EXPECT_EQ(screen().star.clip()->currentFrame(), 3);
}

// The stars go on testing after the goal; a pause holds them.
TEST_F(PlayStars, AStarComingToTheBoxCountsAfterTheGoalButNotWhilePaused) {
    struct Case {
        const char* name;
        bool paused;
        int sflag;
    };
    for (const auto& c : {Case{"running", false, 1}, Case{"in the background", true, 0}}) {
        SCOPED_TRACE(c.name);
        startRun(6);
        if (c.paused) session->deactivate();
        ASSERT_EQ(tickUntilSound("Jin", 45), 40) << "the goal is never paused";
        EXPECT_EQ(root().result_score, 0);
        session->advanceTicks(15);  // the star reaches the standing box on tick 49
        EXPECT_EQ(screen().sflag, c.sflag);
        EXPECT_EQ(screen().star.clip()->currentFrame(), 1 + c.sflag);
        EXPECT_EQ(starAt(1).hit(), c.sflag == 1);
        EXPECT_EQ(root().result_score, 0) << "the clear kept the count it had";
    }
}

class PlayHazard : public PlayTest {};

// Turn first, then test; the hazard stops at the tick of its contact and fires once.
TEST_F(PlayHazard, ASpinnerStopsTurningAtTheTickItTouchesTheStandingBox) {
    startRun(4);
    auto* spinner = screen().lineMC.clip()->child("spinner");
    ASSERT_NE(spinner, nullptr);
    const auto from = mark();
    std::vector<double> turns;
    int contactTick = 0;
    for (int tick = 1; tick <= 40; ++tick) {
        session->advanceTicks(1);
        turns.push_back(spinner->rotation());
        if (!contactTick && !sounds(from).empty()) contactTick = tick;
    }
    EXPECT_EQ(contactTick, 15);
    for (int tick = 1; tick <= 40; ++tick) {
        const double want = 90 - 4 * std::min(tick, 15);
        EXPECT_DOUBLE_EQ(turns[tick - 1], want) << "tick " << tick;
    }
    EXPECT_EQ(sounds(from), std::vector<std::string>{"Scream"});
    EXPECT_FALSE(spinner->controllerAs<game::Hazard>()->armed());
    // A hazard contact leaves the box live until the end step.
    EXPECT_TRUE(box().live());
    EXPECT_EQ(boxClip().currentFrame(), 1);
}

class PlayGoal : public PlayTest {};

// The goal tests the box's whole rectangle, which it meets before the contact area.
TEST_F(PlayGoal, FiresWhenTheGoalMeetsTheWholeBox) {
    startRun(6);
    auto* goal = screen().lineMC.clip()->find("linemove/hitMc");
    ASSERT_NE(goal, nullptr);
    const auto from = mark();
    int fired = tickUntilSound("Jin", 70);
    ASSERT_GT(fired, 0);
    EXPECT_TRUE(goal->worldBounds().intersects(boxClip().worldBounds()));
    EXPECT_FALSE(goal->worldBounds().intersects(boxHit().worldBounds()));
    EXPECT_FALSE(
        screen().lineMC.clip()->child("linemove")->controllerAs<game::LineMove>()->armed());
    // LineMove pauses the box right after the clear sequence.
    EXPECT_FALSE(box().live());
    EXPECT_TRUE(box().control());
    EXPECT_EQ(sounds(from), std::vector<std::string>{"Jin"});
}

TEST_F(PlayGoal, ADragOntoANearGoalClears) {
    startRun(5);
    session->pointerDown(100, 800);
    session->pointerMove(100, 740);
    const int fired = tickUntilSound("Jin", 5);
    EXPECT_GT(fired, 0);
    EXPECT_EQ(root().result_score, 0);
}

class PlayCourse : public PlayTest {};

// The course plays its own frames; a pause stops them where they are.
TEST_F(PlayCourse, TheCourseFramesCarryTheTrackAwayAndAPauseHoldsThem) {
    startRun(7);
    auto* course = screen().lineMC.clip();
    session->advanceTicks(20);
    EXPECT_EQ(course->currentFrame(), 21);
    session->deactivate();
    session->advanceTicks(100);
    EXPECT_EQ(course->currentFrame(), 21);
    const auto from = mark();
    session->activate();
    // Frame 51 takes the segment's edge past the start point: the run fails on that tick.
    const int ticks = tickUntilSound("Scream", 60);
    EXPECT_EQ(ticks, 30);
    EXPECT_EQ(course->currentFrame(), 51);
    EXPECT_EQ(sounds(from), (std::vector<std::string>{"Bgm", "Scream"}));
    session->advanceTicks(10);
    EXPECT_EQ(course->currentFrame(), 51) << "the miss stops the course";
}

TEST(PlayRandomVariant, TheThreeLooksComeAboutEquallyOften) {
    platform::headless::Backend backend;
    clip::Library lib;
    clip::ClipDef def;
    def.id = "Variant";
    def.controller = "RandomVariantClip";
    def.frameCount = 3;
    lib.add(def);
    game::Context* ctx = nullptr;
    clip::Scene scene(lib, [&](clip::Clip& c) -> std::unique_ptr<clip::Controller> {
        return std::make_unique<game::RandomVariantClip>(c, *ctx);
    });
    game::Context context{backend.services(), scene, {}};
    ctx = &context;
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 3000; ++i) {
        auto& c = scene.createRoot("Variant");
        auto* v = c.controllerAs<game::RandomVariantClip>();
        ASSERT_EQ(c.currentFrame(), v->num() + 1);
        EXPECT_FALSE(c.isPlaying());
        ++counts[v->num()];
        scene.endOfEvent();
    }
    for (int n : counts) {
        EXPECT_GT(n, 900);
        EXPECT_LT(n, 1100);
    }
}

}  // namespace
