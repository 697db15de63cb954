// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <iostream>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/save/save_record.hpp"
#include "platform/headless/backend.hpp"

namespace {

using game::SaveRecord;
using platform::Value;

// A record that logs every write and flush, in order: "stage3s=0", "flush".
class LoggingRecord : public platform::Record {
public:
    std::optional<Value> get(const std::string& key) override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void set(const std::string& key, Value value) override {
        std::ostringstream s;
        s << key << "=";
        std::visit([&s](auto v) { s << v; }, value);
        log.push_back(s.str());
        values[key] = value;
    }
    void flush() override { log.push_back("flush"); }

    std::map<std::string, Value> values;
    std::vector<std::string> log;
};

TEST(SaveRecordRead, MissingKeysReadAsTheTypeDefaults) {
    LoggingRecord r;
    SaveRecord so(r);
    EXPECT_EQ(so.readInt("best"), 0);
    EXPECT_FALSE(so.readFlag("soundd"));
    EXPECT_TRUE(std::isnan(so.readReal("ct")));
}

// Every reader converts the stored value to its own type.
TEST(SaveRecordRead, AValueOfAnotherTypeIsConvertedToTheReadersType) {
    struct Case {
        Value stored;
        std::int32_t asInt;
        bool asFlag;
        double asReal;  // NaN = NaN
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {Value{std::int32_t{3}}, 3, true, 3.0},
        {Value{std::int32_t{0}}, 0, false, 0.0},
        {Value{std::int32_t{-2}}, -2, true, -2.0},
        {Value{2.0}, 2, true, 2.0},
        {Value{2.9}, 2, true, 2.9},     // truncated toward zero
        {Value{-2.9}, -2, true, -2.9},  // toward zero, not down
        {Value{0.0}, 0, false, 0.0},
        {Value{nan}, 0, false, nan},
        {Value{inf}, 0, true, inf},
        {Value{1e12}, 2147483647, true, 1e12},  // clamped to the integer range
        {Value{true}, 1, true, 1.0},
        {Value{false}, 0, false, 0.0},
    };
    for (const auto& c : cases) {
        LoggingRecord r;
        r.values["k"] = c.stored;
        SaveRecord so(r);
        EXPECT_EQ(so.readInt("k"), c.asInt) << c.stored.index();
        EXPECT_EQ(so.readFlag("k"), c.asFlag) << c.stored.index();
        if (std::isnan(c.asReal)) {
            EXPECT_TRUE(std::isnan(so.readReal("k"))) << c.stored.index();
        } else {
            EXPECT_EQ(so.readReal("k"), c.asReal);
        }
    }
}

TEST(SaveRecordKeys, StageKeysCarryTheNumber) {
    EXPECT_EQ(game::stageKey(7), "stage7");
    EXPECT_EQ(game::stageStarsKey(7), "stage7s");
    EXPECT_EQ(game::stageKey(40), "stage40");
}

// Every case of the clear update, with the exact writes and flushes.
TEST(SaveRecordClear, WritesAndFlushesInOrder) {
    struct Case {
        const char* name;
        std::map<std::string, Value> before;
        int stage;
        int stars;
        std::vector<std::string> log;
    };
    using I = std::int32_t;
    const std::vector<Case> cases = {
        {"first clear without stars",
         {},
         3,
         0,
         {"stage3s=0", "flush", "best=3", "flush", "stage3=1", "flush"}},
        {"first clear with stars",
         {},
         3,
         2,
         {"stage3s=2", "flush", "best=3", "flush", "stage3=1", "flush"}},
        {"first clear below best",
         {{"best", Value{I{10}}}},
         3,
         0,
         {"stage3s=0", "flush", "stage3=1", "flush"}},
        {"stored 0 is overwritten by 0",
         {{"stage3s", Value{I{0}}}, {"best", Value{I{3}}}, {"stage3", Value{I{1}}}},
         3,
         0,
         {"stage3s=0", "flush", "stage3=1", "flush"}},
        {"fewer stars than stored",
         {{"stage3s", Value{I{2}}}, {"best", Value{I{5}}}, {"stage3", Value{I{1}}}},
         3,
         1,
         {"stage3=1", "flush"}},
        {"as many stars as stored",
         {{"stage3s", Value{I{2}}}, {"best", Value{I{3}}}, {"stage3", Value{I{1}}}},
         3,
         2,
         {"stage3=1", "flush"}},
        {"more stars than stored",
         {{"stage3s", Value{I{1}}}, {"best", Value{I{3}}}, {"stage3", Value{I{1}}}},
         3,
         3,
         {"stage3s=3", "flush", "stage3=1", "flush"}},
        {"best raised by a later stage",
         {{"best", Value{I{4}}}},
         5,
         1,
         {"stage5s=1", "flush", "best=5", "flush", "stage5=1", "flush"}},
        {"stage 40",
         {{"best", Value{I{39}}}},
         40,
         3,
         {"stage40s=3", "flush", "best=40", "flush", "stage40=1", "flush"}},
        // Stored as reals by another hand: read as integers, and neither goes down.
        {"best and stars stored as reals stay",
         {{"best", Value{10.0}}, {"stage5s", Value{2.0}}},
         5,
         0,
         {"stage5=1", "flush"}},
        {"stars stored as a real are raised",
         {{"stage3s", Value{2.0}}, {"best", Value{I{3}}}},
         3,
         3,
         {"stage3s=3", "flush", "stage3=1", "flush"}},
        {"a real between 0 and 1 star is not replaced by 0",
         {{"stage3s", Value{0.5}}, {"best", Value{I{3}}}},
         3,
         0,
         {"stage3=1", "flush"}},
        {"stars stored as a flag read 1",
         {{"stage3s", Value{true}}, {"best", Value{I{3}}}},
         3,
         1,
         {"stage3=1", "flush"}},
    };
    for (const auto& c : cases) {
        LoggingRecord r;
        r.values = c.before;
        SaveRecord(r).recordStageClear(c.stage, c.stars);
        EXPECT_EQ(r.log, c.log) << c.name;
    }
}

TEST(SaveRecordClear, RefusesAStageOrStarCountOutOfRange) {
    for (auto [stage, stars] : {std::pair{0, 1}, {41, 1}, {3, -1}, {3, 4}}) {
        LoggingRecord r;
        SaveRecord(r).recordStageClear(stage, stars);
        EXPECT_TRUE(r.log.empty()) << stage << " " << stars;
    }
}

TEST(SaveRecordSound, TwoTogglesFromSoundOnWriteTrueThenFalse) {
    LoggingRecord r;
    SaveRecord so(r);
    EXPECT_TRUE(so.toggleSound());
    EXPECT_FALSE(so.toggleSound());
    EXPECT_EQ(r.log, (std::vector<std::string>{"soundd=1", "flush", "soundd=0", "flush"}));
}

TEST(SaveRecordStartup, CtIsWrittenOnlyWhenBelowOne) {
    const game::StoredMetrics m{.sh = 640,
                                .sw = 400,
                                .ssh = 960,
                                .ssw = 640,
                                .hhhh = 32,
                                .hhhhh = 992,
                                .pad = 1.6,
                                .ps = -120};
    const std::vector<std::string> metrics = {"sh=640",  "sw=400",  "ssh=960",
                                              "ssw=640", "hhhh=32", "hhhhh=992",
                                              "pad=1.6", "ps=-120", "flush"};
    struct Case {
        std::optional<Value> ct;
        bool writesCt;
    };
    const Case cases[] = {
        {std::nullopt, true},        {Value{0.5}, true},
        {Value{0.0}, true},          {Value{-3.0}, true},
        {Value{std::nan("")}, true}, {Value{1.0}, false},
        {Value{250.0}, false},       {Value{std::int32_t{5}}, false},  // an integer 5 reads 5.0
    };
    for (const auto& c : cases) {
        LoggingRecord r;
        if (c.ct) r.values["ct"] = *c.ct;
        SaveRecord(r).writeStartupMetrics(m);
        std::vector<std::string> want;
        if (c.writesCt) want = {"ct=1800", "flush"};
        want.insert(want.end(), metrics.begin(), metrics.end());
        EXPECT_EQ(r.log, want) << (c.ct ? c.ct->index() : 9);
    }
}

// The record on disk, through the headless backend's file binding.
class SaveRecordFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("mirudan-save-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        file = dir / "record";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A fresh launch: a new backend bound to the file.
    SaveRecord launch(std::unique_ptr<platform::headless::Backend>& backend) {
        backend = std::make_unique<platform::headless::Backend>();
        backend->bindRecordFile("app", file, std::cerr);
        return SaveRecord(backend->record("app"));
    }

    std::filesystem::path dir;
    std::filesystem::path file;
};

TEST_F(SaveRecordFile, ProgressSurvivesARestartWithItsTypes) {
    std::unique_ptr<platform::headless::Backend> first;
    {
        auto so = launch(first);
        so.recordStageClear(2, 3);
        so.toggleSound();
        so.writeStartupMetrics({.sh = 960, .sw = 640, .ssh = 960, .ssw = 640, .pad = 1.5});
    }
    std::unique_ptr<platform::headless::Backend> second;
    auto so = launch(second);
    EXPECT_EQ(so.readInt("stage2"), 1);
    EXPECT_EQ(so.readInt("stage2s"), 3);
    EXPECT_EQ(so.readInt("best"), 2);
    EXPECT_TRUE(so.readFlag("soundd"));
    EXPECT_EQ(so.readReal("ct"), 1800);
    EXPECT_EQ(so.readInt("sh"), 960);
    EXPECT_EQ(so.readReal("pad"), 1.5);
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(*so.record().get("sh")))
        << "sh stays an integer";
    EXPECT_TRUE(std::holds_alternative<double>(*so.record().get("pad"))) << "pad stays a real";
}

TEST_F(SaveRecordFile, ABrokenFileIsSetAsideAndTheGameStartsFromTheDefaults) {
    const std::string broken[] = {
        "not a record at all\n",
        "mirudan-record 1\nbest int 3\n",           // cut short: no closing line
        "mirudan-record 1\nbest float 3\nend 1\n",  // unknown type
    };
    for (const auto& bytes : broken) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream(file) << bytes;
        std::unique_ptr<platform::headless::Backend> backend;
        auto so = launch(backend);
        EXPECT_EQ(so.readInt("best"), 0) << bytes;
        int asides = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            if (e.path().filename().string().starts_with("record.corrupt-")) ++asides;
        }
        EXPECT_EQ(asides, 1) << bytes;
        // The next clear writes a sound file again.
        so.recordStageClear(1, 1);
        std::unique_ptr<platform::headless::Backend> again;
        EXPECT_EQ(launch(again).readInt("stage1"), 1) << bytes;
    }
}

TEST_F(SaveRecordFile, AWrongTypedValueIsConvertedAndNeverLowered) {
    std::ofstream(file) << "mirudan-record 1\nbest real 7\nstage1s bool true\nend 2\n";
    std::unique_ptr<platform::headless::Backend> backend;
    auto so = launch(backend);
    EXPECT_EQ(so.readInt("best"), 7);
    EXPECT_EQ(so.readInt("stage1s"), 1);
    so.recordStageClear(1, 2);
    std::unique_ptr<platform::headless::Backend> again;
    auto after = launch(again);
    EXPECT_EQ(after.readInt("best"), 7);
    EXPECT_EQ(after.readInt("stage1s"), 2);
}

}  // namespace
