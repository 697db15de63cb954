// SPDX-License-Identifier: MIT
// A fixture stage played through the headless runner, as a replay would be.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Run {
    int status = -1;
    std::vector<nlohmann::json> lines;
};

Run runScript(const std::string& script, const std::string& options = "") {
    const std::string cmd = std::string(MIRUDAN_RUNNER) + " --content " MIRUDAN_CONTENT_DIR +
                            " --content " MIRUDAN_TEST_DIR "/fixtures/stages " + options + " " +
                            script + " 2>/dev/null";
    Run run;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe) return run;
    std::string text;
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe.get())) text += buf.data();
    run.status = pclose(pipe.release());
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        run.lines.push_back(nlohmann::json::parse(text.substr(at, end - at)));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return run;
}

// One line of the story of a run: sounds, record writes and flushes, and screens.
std::string storyOf(const nlohmann::json& l) {
    const std::string ev = l["ev"];
    if (ev == "play") return "play " + l["sound"].get<std::string>();
    if (ev == "stop") return l.contains("stale") ? "stop (stale)" : "stop";
    if (ev == "write") return "write " + l["key"].get<std::string>() + " " + l["value"].dump();
    if (ev == "flush") return "flush";
    if (ev == "nav") return "nav " + l["label"].get<std::string>();
    return "";
}

TEST(PlayRunner, AClearAndAFailureOfAFixtureStage) {
    auto run = runScript(MIRUDAN_TEST_DIR "/fixtures/stages/scripts/clear-then-fail.txt");
    ASSERT_EQ(run.status, 0) << "the script's expect lines hold";
    // The story from each entry of the stage on, and the tick of each line.
    std::vector<std::vector<std::string>> runs;
    std::vector<std::vector<long long>> ticks;
    for (const auto& l : run.lines) {
        auto s = storyOf(l);
        if (s.empty()) continue;
        if (s == "nav game1") {
            runs.emplace_back();
            ticks.emplace_back();
            continue;
        }
        if (runs.empty()) continue;
        if (s == "play ClickSE") continue;
        runs.back().push_back(s);
        ticks.back().push_back(l["t"].get<long long>());
    }
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"play Bgm", "play Jin", "write stage1s 3", "flush",
                                                 "write best 1", "flush", "write stage1 1", "flush",
                                                 "stop", "stop (stale)", "nav result"}));
    EXPECT_EQ(runs[1], (std::vector<std::string>{"play Bgm", "stop", "play Scream", "stop (stale)",
                                                 "stop (stale)", "nav failed"}));
    // Both screens follow a second (60 ticks) after their trigger.
    EXPECT_NEAR(ticks[0].back() - ticks[0][1], 60, 1);
    EXPECT_NEAR(ticks[1].back() - ticks[1][2], 60, 1);
}

// The record file carries the progress into the next launch; a broken one is set aside.
TEST(PlayRunner, TheRecordFileSurvivesARestartAndABrokenOneIsSetAside) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("mirudan-play-runner-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto record = dir / "save.record";
    const auto check = dir / "check.txt";
    std::ofstream(check) << "until label title 60\n"
                            "expect record stage1 int 1\n"
                            "expect record stage1s int 3\n"
                            "expect record best int 1\n"
                            "expect record ct real 1800\n";
    const std::string withRecord = "--record " + record.string();

    ASSERT_EQ(runScript(MIRUDAN_TEST_DIR "/fixtures/stages/scripts/clear-then-fail.txt", withRecord)
                  .status,
              0);
    EXPECT_EQ(runScript(check.string(), withRecord).status, 0) << "the next launch finds it";

    std::ofstream(record, std::ios::trunc) << "mirudan-record 1\nstage1 int 1\n";  // cut short
    std::ofstream(check, std::ios::trunc) << "until label title 60\n"
                                             "expect record stage1 missing\n";
    EXPECT_EQ(runScript(check.string(), withRecord).status, 0) << "the game starts afresh";
    int asides = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        asides += e.path().filename().string().starts_with("save.record.corrupt-") ? 1 : 0;
    }
    EXPECT_EQ(asides, 1);
    std::filesystem::remove_all(dir);
}

}  // namespace
