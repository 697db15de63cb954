// SPDX-License-Identifier: MIT
// The committed three-star replay of every stage, played through the headless runner.

#include <gtest/gtest.h>

#include <filesystem>

#include "content/loader.hpp"
#include "game/controllers.hpp"
#include "replay.hpp"
#include "runner_process.hpp"
#include "stage_hash.hpp"

namespace {

namespace fs = std::filesystem;

const content::LoadResult& gameContent() {
    static const auto loaded =
        content::loadDirectories({MIRUDAN_CONTENT_DIR}, game::checkControllers);
    return loaded;
}

class StageReplay : public testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(gameContent().ok()) << "the game's content does not load"; }
    [[nodiscard]] int stage() const { return GetParam(); }
    [[nodiscard]] std::string shownPath() const {
        return "replays/" + solver::replayFileName(stage());
    }
};

TEST_P(StageReplay, ClearsTheStageWithThreeStars) {
    const fs::path file = fs::path(MIRUDAN_REPLAY_DIR) / solver::replayFileName(stage());
    ASSERT_TRUE(fs::exists(file)) << "stage " << stage() << " has no replay " << shownPath()
                                  << ": run `mirudan-solve --stage " << stage() << " --write`";
    const std::string script = replays::readText(file);
    // A stale replay is the stage's news, not the replay's failure.
    if (auto stale =
            solver::staleReplay(gameContent().content->library, stage(), script, shownPath())) {
        FAIL() << *stale;
    }
    const auto out = replays::runScript(script + "\nstate\n");
    ASSERT_EQ(out.exitCode, 0) << shownPath() << " did not play through (if the game changed on "
                               << "purpose, run `mirudan-solve --stage " << stage()
                               << " --write`):\n"
                               << out.errors;
    const auto state = out.lastState();
    ASSERT_TRUE(state.has_value());
    const std::string key = "stage" + std::to_string(stage());
    EXPECT_EQ((*state)["label"], "result");
    EXPECT_EQ((*state)["run"]["result_score"], 3);
    EXPECT_EQ((*state)["record"].value(key, -1), 1);
    EXPECT_EQ((*state)["record"].value(key + "s", -1), 3);
}

TEST_P(StageReplay, DoingNothingFailsTheStage) {
    const std::string n = std::to_string(stage());
    // A minute of standing still after the tap.
    const auto out =
        replays::runScript("goto game" + n + "\ntap 320 700\nuntil label failed 3600\n");
    EXPECT_EQ(out.exitCode, 0) << "stage " << n << " can be survived by doing nothing:\n"
                               << out.errors;
}

// The table, the atlas and the plot are made in one go with the replays' findings; the
// JSON's hashes say which stages they show.
TEST(StagesDocument, ShowsTheStagesAsTheyAre) {
    ASSERT_TRUE(gameContent().ok());
    const auto doc = nlohmann::json::parse(
        replays::readText(fs::path(MIRUDAN_REPLAY_DIR) / ".." / "docs" / "stages.json"), nullptr,
        false);
    ASSERT_FALSE(doc.is_discarded()) << "docs/stages.json is not JSON";
    std::vector<int> stale;
    for (int n = 1; n <= 40; ++n) {
        std::string shown;
        for (const auto& s : doc["stages"]) {
            if (s.value("stage", 0) == n) shown = s.value("hash", "");
        }
        if (shown != solver::stageHash(gameContent().content->library, n)) stale.push_back(n);
    }
    std::string list;
    for (int n : stale) list += (list.empty() ? "" : ", ") + std::to_string(n);
    EXPECT_TRUE(stale.empty())
        << "docs/stages.json, docs/stages.md and the pictures show an older version of stage(s) "
        << list
        << ": run `mirudan-solve --write --seeds 100 --json docs/stages.json --doc docs/stages.md "
           "--atlas "
           "docs/atlas.png --plot docs/difficulty.png`";
}

INSTANTIATE_TEST_SUITE_P(AllStages, StageReplay, testing::Range(1, 41),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Stage" + std::to_string(info.param);
                         });

}  // namespace
