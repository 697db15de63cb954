// SPDX-License-Identifier: MIT
// The stage solver on fixture courses: a moving course it must prove both ways, courses it
// must refuse, proofs that must catch a wrong run, and the stage fingerprint.

#include <gtest/gtest.h>

#include <random>

#include "cell_set.hpp"
#include "content/loader.hpp"
#include "game/controllers.hpp"
#include "probe.hpp"
#include "replay.hpp"
#include "runner_process.hpp"
#include "solver.hpp"
#include "stage_hash.hpp"

namespace {

const std::string kFixtures = MIRUDAN_REPLAY_FIXTURES;

const content::Content& contentWith(const std::string& fixture) {
    static std::map<std::string, content::LoadResult> loaded;
    auto it = loaded.find(fixture);
    if (it == loaded.end()) {
        it = loaded
                 .emplace(fixture,
                          content::loadDirectories({MIRUDAN_CONTENT_DIR, kFixtures + "/" + fixture},
                                                   game::checkControllers))
                 .first;
        for (const auto& e : it->second.errors) ADD_FAILURE() << e.format();
    }
    return *it->second.content;
}

// Stage 7 of the "moving" fixture: a start pad that vanishes at frame 151, a bridge that
// slides between two arms, a star on each part and a block beside the goal arm.
class MovingCourse : public testing::Test {
protected:
    static void SetUpTestSuite() {
        solver::SearchDef def;
        def.findRobust = false;
        report_ = new solver::StageReport(solver::solveStage(contentWith("moving"), 7, def));
    }
    static void TearDownTestSuite() {
        delete report_;
        report_ = nullptr;
    }
    static const solver::StageReport& report() { return *report_; }
    static solver::StageReport* report_;
};
solver::StageReport* MovingCourse::report_ = nullptr;

TEST_F(MovingCourse, BothRunsAreFoundAndProvenByAFreshGame) {
    const auto& r = report();
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.cleared);
    ASSERT_TRUE(r.allStars.found);
    ASSERT_TRUE(r.noStars.found);
    EXPECT_TRUE(r.allStarsCheck.ok) << r.allStarsCheck.error;
    EXPECT_TRUE(r.noStarsCheck.ok) << r.noStarsCheck.error;
    EXPECT_EQ(r.allStars.stars, 3);
    EXPECT_EQ(r.noStars.stars, 0);
    EXPECT_LE(r.firstClearTick, std::min(r.allStars.goalTick, r.noStars.goalTick));
}

TEST_F(MovingCourse, RunsStartAtTheStartPointAndKeepToTheSpeedLimit) {
    for (const auto* run : {&report().allStars, &report().noStars}) {
        ASSERT_EQ(run->points.size(), std::size_t(run->goalTick));
        EXPECT_EQ(run->points.front(), solver::kStartPoint);
        for (std::size_t k = 1; k < run->points.size(); ++k) {
            EXPECT_LE(length(run->points[k] - run->points[k - 1]), 12 + 1e-9) << "step " << k;
        }
    }
    EXPECT_LE(report().metrics.maxStep, 12 + 1e-9);
    EXPECT_GT(report().metrics.narrowestWidth, 0);
    EXPECT_GT(report().metrics.tightestWindow, 0);
}

TEST_F(MovingCourse, TheWrittenReplayPlaysThroughTheRunner) {
    const auto& r = report();
    ASSERT_TRUE(r.allStars.found);
    const std::string script = solver::replayScript(7, r.hash, r.allStars, 60, 12);
    EXPECT_EQ(solver::replayHash(script, 7), r.hash);
    const auto out = replays::runScript(
        script, "--content '" MIRUDAN_CONTENT_DIR "' --content '" + kFixtures + "/moving'");
    EXPECT_EQ(out.exitCode, 0) << out.errors;
}

TEST_F(MovingCourse, AProofCatchesARunThatDoesNotDoWhatItClaims) {
    const auto& content = contentWith("moving");
    solver::Run cut = report().allStars;
    cut.points.resize(cut.points.size() / 2);
    cut.goalTick = static_cast<int>(cut.points.size());
    solver::Run early = report().allStars;
    early.goalTick -= 1;
    struct Case {
        const char* what;
        solver::Run run;
        int stars;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"star-free run claimed as three stars", report().noStars, 3,
         "result_score is 0, expected 3"},
        {"half a run", cut, 3, "the goal never fired"},
        {"goal a tick late", early, 3,
         "the goal fired at tick " + std::to_string(report().allStars.goalTick)},
    };
    for (const auto& c : cases) {
        const auto v = solver::verifyRun(content, 7, c.run, c.stars);
        EXPECT_FALSE(v.ok) << c.what;
        EXPECT_NE(v.error.find(c.error), std::string::npos) << c.what << ": " << v.error;
    }
}

TEST(Solver, FindsARunThatSurvivesAStrayAndBadTiming) {
    solver::SearchDef def;
    def.maxTicks = 400;
    const auto& content = contentWith("moving");
    const auto r = solver::solveStage(content, 7, def);
    ASSERT_TRUE(r.fastest.found && r.allStars.found);
    ASSERT_TRUE(r.robust);
    EXPECT_TRUE(r.allStarsCheck.ok) << r.allStarsCheck.error;
    EXPECT_LE(r.speedNeeded, def.maxStep);
    // What the search held it to, the measurement finds (less what falls between the grid's
    // points), and more than the fastest run has
    EXPECT_GE(r.robustMargin, 8);
    // (the grid sees a corner up to a diagonal step late, the measurement steps a unit)
    EXPECT_GE(r.metrics.margin, r.robustMargin - def.cell * std::sqrt(2.0) - 1);
    EXPECT_GE(r.metrics.slack, r.robustSlack);
    EXPECT_GE(r.metrics.starEntry, 10 - 1e-9);
    const auto fastest = solver::measureRun(content, 7, r.fastest, def);
    EXPECT_GT(r.metrics.margin, fastest.margin);
    EXPECT_GE(r.metrics.slack, fastest.slack);
}

TEST(Solver, SaysWhyAStageCannotBeCleared) {
    struct Case {
        int stage;
        std::string error;  // empty: searched, but no clear
    };
    const std::vector<Case> cases = {
        {8, "the start point (320, 700) is off the course on the first tick"},
        {9, "a hazard touches the box at the start point on the first tick"},
        {10, ""},
    };
    solver::SearchDef def;
    def.maxTicks = 90;
    for (const auto& c : cases) {
        const auto r = solver::solveStage(contentWith("broken"), c.stage, def);
        EXPECT_EQ(r.error, c.error) << "stage " << c.stage;
        EXPECT_FALSE(r.cleared) << "stage " << c.stage;
        EXPECT_FALSE(r.allStars.found || r.noStars.found) << "stage " << c.stage;
    }
}

TEST(StageHash, ChangesWithEverythingTheStageReachesAndNothingElse) {
    const clip::Library& base = contentWith("moving").library;
    struct Case {
        const char* what;
        std::function<void(clip::Library&)> change;
        bool changesStage7;
    };
    auto edit = [](clip::Library& lib, const std::string& id,
                   const std::function<void(clip::ClipDef&)>& f) {
        clip::ClipDef def = *lib.find(id);
        f(def);
        lib.add(def);
    };
    const std::vector<Case> cases = {
        {"a course shape moves",
         [&](clip::Library& l) {
             edit(l, "Course7", [](clip::ClipDef& d) {
                 std::get<clip::Polyline>(d.layers[0].shapes[0].geometry).points[0].x += 1;
             });
         },
         true},
        {"a keyframe's ease",
         [&](clip::Library& l) {
             edit(l, "Course7",
                  [](clip::ClipDef& d) { d.layers[2].keys[0].ease = clip::Ease::Linear; });
         },
         true},
        {"the goal's art, two clips down",
         [&](clip::Library& l) {
             edit(l, "GoalFlag", [](clip::ClipDef& d) { d.frameCount += 1; });
         },
         true},
        {"a hazard's turn",
         [&](clip::Library& l) {
             edit(l, "HazardBlock", [](clip::ClipDef& d) { d.props["turnStep"] = "-2"; });
         },
         true},
        {"another stage's course",
         [&](clip::Library& l) { edit(l, "Course8", [](clip::ClipDef& d) { d.frameCount += 1; }); },
         false},
        {"the box",
         [&](clip::Library& l) {
             edit(l, "CardboardBox", [](clip::ClipDef& d) { d.frameCount += 1; });
         },
         false},
    };
    const std::string before = solver::stageHash(base, 7);
    const std::string script = "# stage 7 content " + before + "\ngoto game7\n";
    EXPECT_FALSE(solver::staleReplay(base, 7, script, "replays/stage07.txt"));
    for (const auto& c : cases) {
        clip::Library changed = base;
        c.change(changed);
        EXPECT_EQ(solver::stageHash(changed, 7) != before, c.changesStage7) << c.what;
        auto stale = solver::staleReplay(changed, 7, script, "replays/stage07.txt");
        if (c.changesStage7) {
            EXPECT_EQ(stale.value_or(""),
                      "stage 7 changed since replays/stage07.txt was made: run `mirudan-solve "
                      "--stage 7 --write`")
                << c.what;
        } else {
            EXPECT_FALSE(stale) << c.what;
        }
    }
}

TEST(StageHash, AReplayWithoutItsHeaderIsCalledStale) {
    const auto stale = solver::staleReplay(contentWith("moving").library, 7,
                                           "# stage 8 content 0000000000000000\ngoto game7\n",
                                           "replays/stage07.txt");
    ASSERT_TRUE(stale);
    EXPECT_NE(stale->find("replays/stage07.txt has no '# stage 7 content ...' line"),
              std::string::npos)
        << *stale;
}

// The sweep's course test must answer exactly as the clip runtime's, stars hidden, on
// moving courses: the moving fixture and the game's own first stage.
TEST(Probe, ThePreparedCourseTestAnswersAsTheClipRuntime) {
    struct Case {
        std::string fixture;
        int stage;
    };
    for (const auto& c : std::vector<Case>{{"moving", 7}, {"moving", 1}}) {
        solver::Probe probe(contentWith(c.fixture), c.stage, solver::Probe::Box::Parked);
        ASSERT_FALSE(probe.error()) << *probe.error();
        long long on = 0, tested = 0;
        for (int t = 1; t <= 240; ++t) {
            probe.tick();
            if (t % 30 != 1) continue;
            probe.prepareCourse();
            probe.hideStars(true);
            // Off the stage too: the prepared test files those points apart.
            for (double y = -13; y <= 973; y += 6.5) {
                for (double x = -13; x <= 653; x += 6.5) {
                    const bool want = probe.onCourse({x, y});
                    ASSERT_EQ(probe.onPreparedCourse({x, y}), want)
                        << "stage " << c.stage << " tick " << t << " at " << x << "," << y;
                    on += want;
                    ++tested;
                }
            }
            probe.hideStars(false);
        }
        EXPECT_GT(on, tested / 50) << "the course covers too little to tell";
    }
}

TEST(CellSet, DilationReachesExactlyTheDiskOfFingerSteps) {
    std::mt19937 random(7);
    // Grids wider than one word, so that steps cross word edges.
    for (double radius : {1.0, 1.5, 2.0, 3.0, 5.5}) {
        const int nx = 150, ny = 9;
        solver::CellSet from(nx, ny);
        for (int i = 0; i < 12; ++i) from.set(int(random() % nx), int(random() % ny));
        from.set(0, 0);
        from.set(nx - 1, ny - 1);
        from.set(63, 4);
        from.set(64, 4);
        std::vector<int> hw;
        for (int d = 0; d <= int(radius); ++d)
            hw.push_back(int(std::floor(std::sqrt(radius * radius - d * d))));
        solver::CellSet got(nx, ny);
        got.dilateFrom(from, hw);
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                bool want = false;
                from.forEach([&](int fx, int fy) {
                    want = want || (fx - x) * (fx - x) + (fy - y) * (fy - y) <= radius * radius;
                });
                ASSERT_EQ(got.test(x, y), want) << "radius " << radius << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace

namespace {

TEST(SolveTool, RefusesBadArgumentsWithTheReason) {
    struct Case {
        std::string args;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"--stage 41", 2, "'--stage' needs 1 to 40, got '41'"},
        {"--stage", 2, "'--stage' needs a value"},
        {"--cell 0.5", 2, "'--cell' needs a number of stage units from 1 to 32, got '0.5'"},
        {"--speed -3", 2, "'--speed' needs a number of stage units above 0 and up to 640"},
        {"--max-ticks 0", 2, "'--max-ticks' needs a whole number above 0, got '0'"},
        {"--fast", 2, "unknown argument '--fast'"},
        {"--stage 3 --plot /tmp/p.png", 2, "the atlas and the plot show all forty stages"},
        {"--content '" + kFixtures + "/no-such-dir' --stage 1", 3, "no-such-dir"},
    };
    for (const auto& c : cases) {
        const std::string err = ::testing::TempDir() + "solve-args.err";
        const std::string cmd =
            std::string("'") + MIRUDAN_SOLVER + "' " + c.args + " > /dev/null 2> '" + err + "'";
        const int status = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode) << c.args;
        EXPECT_NE(replays::readText(err).find(c.message), std::string::npos)
            << c.args << ": " << replays::readText(err);
    }
}

}  // namespace
