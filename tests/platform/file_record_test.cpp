// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "platform/store/file_record.hpp"

namespace {

namespace fs = std::filesystem;
using platform::Value;
using platform::store::FileRecord;
using platform::store::Values;

// A fresh folder per test, removed afterwards.
struct StoreFolder : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        dir = fs::temp_directory_path() / ("mirudan-store-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void spit(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Same type and same bits (NaN equals NaN here, and 0.0 differs from -0.0).
bool sameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (auto* x = std::get_if<double>(&a)) {
        double y = std::get<double>(b);
        return (std::isnan(*x) && std::isnan(y)) ||
               (*x == y && std::signbit(*x) == std::signbit(y));
    }
    return a == b;
}

Values everyKind() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {
        {"stage1", std::int32_t{1}},
        {"stage1s", std::int32_t{0}},
        {"min", std::numeric_limits<std::int32_t>::min()},
        {"max", std::numeric_limits<std::int32_t>::max()},
        {"ct", 1800.0},
        {"pad", 0.1 + 0.2},
        {"tiny", std::numeric_limits<double>::denorm_min()},
        {"huge", std::numeric_limits<double>::max()},
        {"negzero", -0.0},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"inf", inf},
        {"neginf", -inf},
        {"soundd", true},
        {"off", false},
        {"a key with spaces\nand % and \xe3\x82\xb9", std::int32_t{7}},
    };
}

TEST_F(StoreFolder, EveryTypeAndValueSurvivesARestart) {
    auto path = dir / "com.example.mirudan.record";
    {
        FileRecord record(path);
        for (const auto& [k, v] : everyKind()) record.set(k, v);
        record.flush();
    }
    FileRecord again(path);
    EXPECT_TRUE(again.loaded().problem.empty()) << again.loaded().problem;
    ASSERT_EQ(again.values().size(), everyKind().size());
    for (const auto& [k, v] : everyKind()) {
        auto got = again.get(k);
        ASSERT_TRUE(got.has_value()) << k;
        EXPECT_TRUE(sameValue(*got, v)) << k << " as " << platform::store::typeName(v);
    }
    EXPECT_EQ(files(), std::vector<fs::path>{path.filename()}) << "a temporary file was left";
}

TEST_F(StoreFolder, BrokenFilesAreKeptAsideAndTheRecordStartsEmpty) {
    const std::string good = platform::store::encode(everyKind());
    struct Case {
        const char* what;
        std::string bytes;
        const char* problem;  // part of the report
    };
    const Case cases[] = {
        {"empty", "", "empty"},
        {"cut mid-line", good.substr(0, good.size() / 2), "line"},
        {"cut at a line end", good.substr(0, good.find('\n', 40) + 1), "no closing line"},
        {"another format", "{\"stage1\": 1}\n", "line 1"},
        {"unknown type", "mirudan-record 1\nbest float 1\nend 1\n", "unknown type"},
        {"int out of range", "mirudan-record 1\nbest int 4294967296\nend 1\n", "bad int"},
        {"bad bool", "mirudan-record 1\nsoundd bool yes\nend 1\n", "bad bool"},
        {"key twice", "mirudan-record 1\nbest int 1\nbest int 2\nend 2\n", "twice"},
        {"count off", "mirudan-record 1\nbest int 1\nend 2\n", "counts 2"},
        {"text after the end", "mirudan-record 1\nend 0\nbest int 1\n", "after the closing"},
        {"binary", std::string("\0\x01\xff\xfe", 4), "line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = dir / (std::string(c.what) + ".record");
        spit(path, c.bytes);
        std::ostringstream report;
        auto loaded = platform::store::load(path, report);
        EXPECT_TRUE(loaded.values.empty());
        EXPECT_NE(loaded.problem.find(c.problem), std::string::npos) << loaded.problem;
        EXPECT_FALSE(fs::exists(path));
        ASSERT_FALSE(loaded.setAside.empty());
        EXPECT_EQ(slurp(loaded.setAside), c.bytes) << "the broken file must be kept as it was";
        // One line naming the file and what was wrong.
        auto text = report.str();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find(path.string()), std::string::npos) << text;
        EXPECT_NE(text.find(loaded.problem), std::string::npos) << text;
    }
}

TEST_F(StoreFolder, ASecondBrokenFileDoesNotReplaceTheFirstOneKeptAside) {
    auto path = dir / "r.record";
    std::ostringstream report;
    spit(path, "first");
    auto one = platform::store::load(path, report);
    spit(path, "second");
    auto two = platform::store::load(path, report);
    ASSERT_NE(one.setAside, two.setAside);
    EXPECT_EQ(slurp(one.setAside), "first");
    EXPECT_EQ(slurp(two.setAside), "second");
}

TEST_F(StoreFolder, AFolderInPlaceOfTheFileIsMovedAsideToo) {
    auto path = dir / "r.record";
    fs::create_directories(path / "inside");
    std::ostringstream report;
    auto loaded = platform::store::load(path, report);
    EXPECT_NE(loaded.problem.find("not a regular file"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(loaded.setAside / "inside"));
    FileRecord record(path);
    record.set("best", std::int32_t{2});
    record.flush();
    EXPECT_EQ(FileRecord(path).get("best"), Value{std::int32_t{2}});
}

TEST_F(StoreFolder, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    auto path = dir / "r.record";
    spit(path, "old");
    // Replacing a folder by a file fails at the rename, after the temporary was written.
    auto blocked = dir / "blocked";
    fs::create_directories(blocked / "x");
    auto error = platform::store::writeAtomically(blocked, "new");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("blocked"), std::string::npos) << *error;
    error = platform::store::writeAtomically(dir / "missing" / "r.record", "new");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(slurp(path), "old");
    EXPECT_EQ(files(), (std::vector<fs::path>{"blocked", "r.record"}));
}

TEST_F(StoreFolder, EveryFlushGoesThroughTheWriterInOrder) {
    std::vector<std::string> written;
    FileRecord record(dir / "r.record",
                      [&](const fs::path&, std::string bytes) { written.push_back(bytes); });
    record.set("soundd", true);
    record.flush();
    record.set("soundd", false);
    record.flush();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(platform::store::decode(written[0]).values->at("soundd"), Value{true});
    EXPECT_EQ(platform::store::decode(written[1]).values->at("soundd"), Value{false});
    EXPECT_FALSE(fs::exists(dir / "r.record")) << "only the writer writes";
}

TEST(RecordFileName, TheAppIdBecomesASafeFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"com.example.mirudan", "com.example.mirudan.record"},
        {"../../etc/passwd", ".._.._etc_passwd.record"},
        {"..", "_...record"},
        {"", "_.record"},
        {"a b/c", "a_b_c.record"},
    };
    for (const auto& [id, file] : cases) {
        EXPECT_EQ(platform::store::recordFileFor("/d", id), fs::path("/d") / file) << id;
    }
}

}  // namespace

namespace {

// Damaged copies of a good file: each either reads back as a record that encodes to
// itself, or is refused with a line number; none crashes or half-reads.
TEST(RecordDecode, DamagedBytesAreReadWholeOrRefused) {
    const std::string good = platform::store::encode(everyKind());
    std::mt19937 rng(12345);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = rng() % (bytes.size() + 1);
            switch (rng() % 4) {
                case 0:
                    bytes.insert(at, 1, static_cast<char>(rng() % 256));
                    break;
                case 1:
                    if (at < bytes.size()) bytes.erase(at, 1);
                    break;
                case 2:
                    if (at < bytes.size()) bytes[at] = static_cast<char>(rng() % 256);
                    break;
                default:
                    bytes.resize(at);
                    break;
            }
        }
        auto decoded = platform::store::decode(bytes);
        if (!decoded.values) {
            ++refused;
            EXPECT_FALSE(decoded.error.empty());
            continue;
        }
        auto again = platform::store::decode(platform::store::encode(*decoded.values));
        ASSERT_TRUE(again.values) << again.error;
        ASSERT_EQ(again.values->size(), decoded.values->size());
        for (const auto& [k, v] : *decoded.values) {
            EXPECT_TRUE(sameValue(again.values->at(k), v)) << k;
        }
    }
    EXPECT_GT(refused, 2000) << "most damage must be caught";
}

}  // namespace
