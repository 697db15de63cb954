// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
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
        {"another format", "{\"stage1\": 1}\n", "is not a save record"},
        {"too large", "mirudan-record 1\n" + std::string(platform::store::kMaxRecordBytes, 'x'),
         "larger than a record can be"},
        {"unknown type", "mirudan-record 1\nbest float 1\nend 1\n", "unknown type"},
        {"int out of range", "mirudan-record 1\nbest int 4294967296\nend 1\n", "bad int"},
        {"bad bool", "mirudan-record 1\nsoundd bool yes\nend 1\n", "bad bool"},
        {"key twice", "mirudan-record 1\nbest int 1\nbest int 2\nend 2\n", "twice"},
        {"count off", "mirudan-record 1\nbest int 1\nend 2\n", "counts 2"},
        {"text after the end", "mirudan-record 1\nend 0\nbest int 1\n", "after the closing"},
        {"binary", std::string("\0\x01\xff\xfe", 4), "is not a save record"},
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

// Whatever is at the path, a record is read, a broken one set aside, and everything
// else (a file that cannot be read, a folder, a FIFO, a socket, a device, a newer record)
// is left exactly as it was and never written over.
TEST_F(StoreFolder, WhatIsAtThePathDecidesWhatLoadDoes) {
    using platform::store::LoadStatus;
    const std::string good = platform::store::encode({{"best", std::int32_t{7}}});
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        LoadStatus status;
        const char* problem;        // part of the one reported line ("" for none)
        bool keepsBestAfterAFlush;  // the file still reads best = 7 after set + flush
    };
    auto file = [](std::string bytes) { return [bytes](const fs::path& p) { spit(p, bytes); }; };
    std::vector<int> sockets;
    auto bindSocket = [&](const fs::path& p) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(p.string().size(), sizeof addr.sun_path);
        std::strcpy(addr.sun_path, p.c_str());
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockets.push_back(fd);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}, LoadStatus::Fresh, "", false},
        {"a record", file(good), LoadStatus::Loaded, "", false},
        {"a newer record", file("mirudan-record 2\nbest int 7\nend 1\n"), LoadStatus::Refused,
         "newer version (2)", false},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); },
         LoadStatus::Refused, "is a directory, not a record file", false},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         LoadStatus::Refused, "is a FIFO, not a record file", false},
        {"a socket", bindSocket, LoadStatus::Refused, "is a socket, not a record file", false},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
         LoadStatus::Refused, "is a symbolic link to a device (/dev/null)", false},
        {"a link to nothing",
         [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone", p); },
         LoadStatus::Refused, "is a symbolic link to nothing", false},
        {"a link loop", [](const fs::path& p) { fs::create_symlink(p, p); }, LoadStatus::Unreadable,
         "cannot be followed", false},
        // Reading a process's memory from address 0 fails with EIO, for root too.
        {"a file that fails to read",
         [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }, LoadStatus::Unreadable,
         "cannot be read: Input/output error", false},
        {"a path through a file",
         [](const fs::path&) {},  // made below: the folder in the path is a file
         LoadStatus::Unreadable, "cannot be read: Not a directory", false},
        {"a link to a record",
         [&](const fs::path& p) {
             spit(p.parent_path() / "elsewhere.record", good);
             fs::create_symlink("elsewhere.record", p);
         },
         LoadStatus::Loaded, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path path = dir / (std::string(c.what) + ".record");
        if (std::string(c.what) == "a path through a file") {
            spit(dir / "plain", "x");
            path = dir / "plain" / "r.record";
        }
        c.make(path);
        auto before = fs::symlink_status(path).type();
        std::string bytesBefore = before == fs::file_type::regular ? slurp(path) : "";
        std::ostringstream report;
        auto loaded = platform::store::load(path, report);
        EXPECT_EQ(loaded.status, c.status) << loaded.problem;
        auto text = report.str();
        if (*c.problem) {
            EXPECT_NE(loaded.problem.find(c.problem), std::string::npos) << loaded.problem;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
            EXPECT_NE(text.find(path.string()), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        // Left alone: same kind of thing, same bytes, and a flush writes nothing.
        bool leftAlone = c.status == LoadStatus::Unreadable || c.status == LoadStatus::Refused;
        EXPECT_EQ(loaded.writable(), !leftAlone);
        {
            FileRecord record(path);
            record.set("best", std::int32_t{9});
            record.flush();
        }
        if (c.status != LoadStatus::Fresh) {
            EXPECT_EQ(fs::symlink_status(path).type(), before);
        }
        if (leftAlone && !bytesBefore.empty()) {
            EXPECT_EQ(slurp(path), bytesBefore);
        }
        if (c.keepsBestAfterAFlush) {
            // Written through the link: the link stays, its target holds the flush.
            EXPECT_TRUE(fs::is_symlink(path));
            EXPECT_EQ(platform::store::read(dir / "elsewhere.record").values->at("best"),
                      Value{std::int32_t{9}});
        }
    }
    for (int fd : sockets) ::close(fd);
}

TEST_F(StoreFolder, AFileThatCannotBeReadIsNeverWrittenOver) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file; the fault table covers EIO";
    auto path = dir / "r.record";
    spit(path, platform::store::encode({{"best", std::int32_t{40}}}));
    fs::permissions(path, fs::perms::none);
    std::ostringstream report;
    {
        FileRecord record(path);
        EXPECT_EQ(record.loaded().status, platform::store::LoadStatus::Unreadable);
        record.set("best", std::int32_t{1});
        record.flush();
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(platform::store::read(path).values->at("best"), Value{std::int32_t{40}});
    EXPECT_EQ(files(), std::vector<fs::path>{"r.record"});
}

TEST_F(StoreFolder, StaleTemporariesOfGoneWritersAreRemovedAtLoad) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);  // a writer that is gone
    const std::string dead = std::to_string(child), live = std::to_string(::getppid());
    const std::vector<std::string> names = {
        "r.record.tmp-" + dead + "-0",
        "r.record.tmp-" + dead + "-17",     // ours, gone: removed
        "r.record.tmp-" + live + "-0",      // a live writer
        "other.record.tmp-" + dead + "-0",  // another record's
        "r.record.tmp-" + dead,
        "r.record.tmp-x-1",  // not our pattern
        "r.record.tmp-" + dead + "-1x",
    };
    for (const auto& n : names) spit(dir / n, "old copy");
    auto path = dir / "r.record";
    spit(path, platform::store::encode({}));
    std::ostringstream report;
    auto loaded = platform::store::load(path, report);
    EXPECT_EQ(loaded.status, platform::store::LoadStatus::Loaded);
    std::vector<fs::path> left(names.begin() + 2, names.end());
    left.push_back("r.record");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(files(), left);
}

TEST_F(StoreFolder, TheSizeLimitHoldsForWritingAsForReading) {
    auto path = dir / "r.record";
    spit(path, platform::store::encode({{"best", std::int32_t{3}}}));
    Values many;
    for (int i = 0; many.size() < 60000; ++i) many["foreign-key-" + std::to_string(i)] = 1.5;
    auto bytes = platform::store::encode(many);
    ASSERT_GT(bytes.size(), platform::store::kMaxRecordBytes);
    auto error = platform::store::writeAtomically(path, bytes);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("over the limit of 1048576"), std::string::npos) << *error;
    EXPECT_EQ(platform::store::read(path).values->at("best"), Value{std::int32_t{3}});
    EXPECT_EQ(files(), std::vector<fs::path>{"r.record"});
    // What can be written can be read back.
    while (bytes.size() > platform::store::kMaxRecordBytes) {
        // Every line is over 20 bytes: drop enough of them, a few rounds at most.
        std::size_t drop = (bytes.size() - platform::store::kMaxRecordBytes) / 20 + 1;
        for (std::size_t i = 0; i < drop; ++i) many.erase(many.begin());
        bytes = platform::store::encode(many);
    }
    ASSERT_FALSE(platform::store::writeAtomically(path, bytes));
    EXPECT_EQ(platform::store::read(path).values->size(), many.size());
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
