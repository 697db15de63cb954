// SPDX-License-Identifier: MIT
// The finger model: its wobble and lag, replays read back into runs, the floors, and the
// committed replays of the forty stages played as a new player would.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "content/loader.hpp"
#include "finger.hpp"
#include "game/controllers.hpp"
#include "replay.hpp"
#include "runner_process.hpp"

namespace {

namespace fs = std::filesystem;

TEST(Wobble, SettlesAtItsRmsAndMovesSlowly) {
    for (double hz : {0.5, 2.0}) {
        solver::Wobble w(4, hz, 60, 7);
        double sum = 0, steps = 0, lastX = 0;
        const int n = 200000;
        for (int k = 0; k < n; ++k) {
            const auto s = w.next();
            if (k < 1000) {
                lastX = s.x;
                continue;  // settling
            }
            sum += s.x * s.x + s.y * s.y;
            steps += (s.x - lastX) * (s.x - lastX);
            lastX = s.x;
        }
        const double rms = std::sqrt(sum / (2 * (n - 1000)));
        EXPECT_NEAR(rms, 4, 0.25) << hz << " Hz";
        // Smooth: a tick's change is a small part of the wobble, smaller the lower the corner.
        EXPECT_LT(std::sqrt(steps / (n - 1000)), 4 * hz * 0.15) << hz << " Hz";
    }
}

TEST(Wobble, TheSameSeedGivesTheSameFinger) {
    solver::Wobble a(6, 2, 60, 42), b(6, 2, 60, 42), c(6, 2, 60, 43);
    bool differs = false;
    for (int k = 0; k < 500; ++k) {
        const auto sa = a.next(), sb = b.next(), sc = c.next();
        EXPECT_EQ(sa.x, sb.x);
        EXPECT_EQ(sa.y, sb.y);
        differs = differs || sa.x != sc.x;
    }
    EXPECT_TRUE(differs);
}

solver::Run straightRun(int ticks, double step) {
    solver::Run run;
    run.found = true;
    run.goalTick = ticks;
    for (int k = 0; k < ticks; ++k) run.points.push_back({320, 700 - step * k});
    return run;
}

TEST(FingerPath, FollowsTheMeantPathLateAndNoFasterThanItsPace) {
    const auto run = straightRun(50, 10);
    struct Case {
        const char* what;
        solver::FingerModel model;
        std::function<base::Vec2(int)> expected;  // finger during tick k
    };
    auto still = [](solver::FingerModel m) {
        m.wobble = 0;
        m.jitter = 0;
        return m;
    };
    const std::vector<Case> cases = {
        {"on time", still({.delay = 0}), [&](int k) { return run.points[std::size_t(k)]; }},
        {"three ticks late", still({.delay = 3}),
         [&](int k) { return run.points[std::size_t(std::max(0, k - 3))]; }},
        {"at most 4 a tick", still({.delay = 0, .pace = 4}),
         [&](int k) {
             return base::Vec2{320, 700 - 4.0 * k};
         }},
    };
    for (const auto& c : cases) {
        const auto f = solver::fingerPath(run, c.model, 1, 40, 60, std::nullopt);
        ASSERT_EQ(f.size(), 40u) << c.what;
        for (int k = 1; k <= 40; ++k) {
            EXPECT_NEAR(f[std::size_t(k - 1)].x, c.expected(k).x, 1e-9) << c.what << " tick " << k;
            EXPECT_NEAR(f[std::size_t(k - 1)].y, c.expected(k).y, 1e-9) << c.what << " tick " << k;
        }
    }
}

TEST(FingerPath, GoesOnToTheGoalPastTheEndOfThePath) {
    const auto run = straightRun(10, 5);
    const base::Vec2 goal{320, 500};
    solver::FingerModel still{.wobble = 0, .delay = 0, .jitter = 0};
    const auto f = solver::fingerPath(run, still, 1, 120, 60, goal);
    EXPECT_EQ(f.back(), goal);
    for (std::size_t k = 1; k < f.size(); ++k) EXPECT_LE(length(f[k] - f[k - 1]), 5 + 1e-9);
}

TEST(Displaced, EarlySkipsMovesLateHoldsThePressAndAShiftMovesAllButThePress) {
    const auto run = straightRun(10, 5);  // points[k] = (320, 700 - 5k)
    struct Case {
        const char* what;
        int early;
        base::Vec2 shift;
        int goalTick;
        std::function<base::Vec2(int)> expected;  // point k of the displaced run
    };
    const std::vector<Case> cases = {
        {"a tick early",
         1,
         {},
         9,
         [](int k) {
             return base::Vec2{320, k == 0 ? 700.0 : 700 - 5.0 * (k + 1)};
         }},
        {"two ticks late",
         -2,
         {},
         12,
         [](int k) {
             return base::Vec2{320, 700 - 5.0 * std::max(0, k - 2)};
         }},
        {"a unit right",
         0,
         {1, 0},
         10,
         [](int k) {
             return base::Vec2{k == 0 ? 320.0 : 321.0, 700 - 5.0 * k};
         }},
    };
    for (const auto& c : cases) {
        const auto d = solver::displaced(run, c.early, c.shift);
        EXPECT_EQ(d.goalTick, c.goalTick) << c.what;
        ASSERT_EQ(d.points.size(), std::size_t(c.goalTick)) << c.what;
        for (int k = 0; k < c.goalTick; ++k)
            EXPECT_EQ(d.points[std::size_t(k)], c.expected(k)) << c.what << " point " << k;
    }
}

TEST(ReplayRun, AWrittenReplayReadsBackAsItsRun) {
    auto run = straightRun(30, 7);
    run.points[10] = run.points[9];  // a tick without a move
    run.stars = 3;
    std::string why;
    const auto back = solver::runOfReplay(solver::replayScript(4, "abc", run, 60, 12), &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->goalTick, run.goalTick);
    EXPECT_EQ(back->points, run.points);
}

TEST(ReplayRun, RefusesWhatIsNotAReplayWithTheLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"goto game4\ntap 320 700\n", "no press"},
        {"press 320 700\nmove 320 x\ntick 1\n", "line 2: 'move' needs x and y"},
        {"press 320 700\ntick 0\n", "line 2: 'tick' needs a whole number"},
        {"move 1 2\npress 320 700\n", "line 1: a move before the press"},
        {"press 320 700\n", "no ticks after the press"},
    };
    for (const auto& [script, error] : cases) {
        std::string why;
        EXPECT_FALSE(solver::runOfReplay(script, &why)) << script;
        EXPECT_NE(why.find(error), std::string::npos) << script << ": " << why;
    }
}

TEST(RankCorrelation, ComparesTheOrderOnly) {
    EXPECT_NEAR(solver::rankCorrelation({1, 2, 3, 40}), 1, 1e-12);
    EXPECT_NEAR(solver::rankCorrelation({0.9, 0.5, 0.4, 0.1}), -1, 1e-12);
    EXPECT_NEAR(solver::rankCorrelation({1, 1, 1}), 0, 1e-12);
    // Ties take their mean rank: ranks 1.5, 1.5, 3 against 1, 2, 3.
    EXPECT_NEAR(solver::rankCorrelation({2, 2, 5}), std::sqrt(3.0) / 2, 1e-12);
}

solver::HumanResult result(int stage, int clears, int three, int plays = 20) {
    return {.stage = stage, .plays = plays, .clears = clears, .threeStars = three, .error = {}};
}

TEST(Floors, NameTheStageAndTheFloorItMisses) {
    std::vector<solver::HumanResult> all;
    for (int n = 1; n <= 40; ++n) all.push_back(result(n, 20 - n / 3, 17 - n / 3));
    EXPECT_TRUE(solver::floorProblems(all).empty());
    struct Case {
        int stage, clears, three;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {3, 18, 18, "stage 3 clears 90 % of the time, under its floor of 95 %"},
        {5, 20, 15, "stage 5 takes three stars 75 % of the time, under its floor of 80 %"},
        {40, 5, 0, "stage 40 clears 25 % of the time, under its floor of 30 %"},
    };
    for (const auto& c : cases) {
        auto r = all;
        r[std::size_t(c.stage - 1)] = result(c.stage, c.clears, c.three);
        const auto p = solver::floorProblems(r);
        ASSERT_EQ(p.size(), 1u) << c.problem;
        EXPECT_EQ(p[0], c.problem);
    }
    auto flat = all;
    for (auto& r : flat) r = result(r.stage, 20, 20);
    const auto p = solver::floorProblems(flat);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NE(p[0].find("rank correlation 0.00"), std::string::npos) << p[0];
}

TEST(Floors, OrderWithinBlocksAndBetweenThem) {
    std::vector<solver::HumanResult> all;
    for (int n = 1; n <= 40; ++n) all.push_back(result(n, 40 - n / 2, 0, 40));
    EXPECT_TRUE(solver::orderProblems(all).empty());
    all[6] = result(7, 39, 0, 40);    // stage 7 easier than stage 6
    all[12] = result(13, 38, 0, 40);  // block 13-16 starts easier than stage 8 ends
    const auto p = solver::orderProblems(all);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NE(p[0].find("stage 7 (98 %) is easier than stage 6"), std::string::npos) << p[0];
    EXPECT_NE(p[1].find("stage 13 (95 %) starts its block easier than stage 8"), std::string::npos)
        << p[1];
}

// ---- the committed replays under the default model

const content::LoadResult& gameContent() {
    static const auto loaded =
        content::loadDirectories({MIRUDAN_CONTENT_DIR}, game::checkControllers);
    return loaded;
}

// The seeds docs/stages.md reports, so that CI judges the figures the design was made with
// (at 20 the rank correlation is still a coin's throw, and the order within blocks needs
// more); the seeds and the model are fixed, so the outcome is.
constexpr int kCiSeeds = 100;

// Stages whose clear rate still breaks the order (easier than the stage before them in their
// block, or a block that starts easier than the end of the block two before): docs/stages.md
// says why. Any other break fails, and so does one of these once it is mended.
const std::set<int> kOrderNotYetMet = {};

std::optional<solver::Run> committedRun(int n) {
    std::string why;
    auto run = solver::runOfReplay(
        replays::readText(fs::path(MIRUDAN_REPLAY_DIR) / solver::replayFileName(n)), &why);
    EXPECT_TRUE(run) << "replays/" << solver::replayFileName(n) << ": " << why;
    return run;
}

TEST(HumanModel, TheSameSeedsPlayTheSameAndAShakierFingerFailsMore) {
    ASSERT_TRUE(gameContent().ok());
    const auto& content = *gameContent().content;
    const auto run = committedRun(36);
    ASSERT_TRUE(run);
    const auto a = solver::playAsHuman(content, 36, *run, solver::FingerModel{}, 6);
    const auto b = solver::playAsHuman(content, 36, *run, solver::FingerModel{}, 6);
    EXPECT_EQ(a.plays, 6);
    EXPECT_EQ(a.clears, b.clears);
    EXPECT_EQ(a.threeStars, b.threeStars);
    EXPECT_TRUE(a.error.empty()) << a.error;
    const auto shaky = solver::playAsHuman(content, 36, *run, solver::FingerModel{.wobble = 30}, 6);
    EXPECT_LT(shaky.clears, a.clears);
}

TEST(HumanModel, EveryCommittedReplayMeetsItsFloors) {
#ifdef MIRUDAN_SANITIZED
    GTEST_SKIP() << "forty stages played twenty times each are slow under the sanitizers; the "
                    "Release build checks the floors";
#endif
    ASSERT_TRUE(gameContent().ok());
    const auto& content = *gameContent().content;
    std::vector<solver::HumanResult> results;
    std::vector<std::string> problems;
    for (int n = 1; n <= 40; ++n) {
        const auto run = committedRun(n);
        ASSERT_TRUE(run);
        results.push_back(solver::playAsHuman(content, n, *run, solver::FingerModel{}, kCiSeeds));
        for (auto& p : solver::marginProblems(n, solver::measureRun(content, n, *run)))
            problems.push_back(p);
        const auto d = solver::playDisplaced(content, n, *run);
        EXPECT_GE(d.wholeSlack, 4) << "stage " << n << ": the whole run early or late by "
                                   << d.wholeSlack + 1 << " ticks loses a star or the clear";
        EXPECT_TRUE(d.holds()) << "stage " << n << " played exactly: as meant " << d.exact
                               << ", a tick early " << d.early << ", a tick late " << d.late
                               << ", shifted by a unit " << d.shifts << " of 8 ways " << d.error;
    }
    for (const auto& p : solver::floorProblems(results)) problems.push_back(p);
    std::set<int> broken;
    for (const auto& p : solver::orderProblems(results)) {
        const int n = std::atoi(p.c_str() + std::string("stage ").size());
        broken.insert(n);
        if (!kOrderNotYetMet.contains(n)) problems.push_back("order: " + p);
    }
    for (int n : kOrderNotYetMet) {
        if (!broken.contains(n))
            problems.push_back("stage " + std::to_string(n) +
                               " now keeps the order: take it off kOrderNotYetMet");
    }
    for (const auto& p : problems) ADD_FAILURE() << p;
}

}  // namespace
