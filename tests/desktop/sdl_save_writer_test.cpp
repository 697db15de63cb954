// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/store/file_record.hpp"
#include "sdl_save_writer.hpp"

namespace {

using platform::sdl::SaveWriter;

// A slow disk: every write takes a while and is logged in the order it happened.
struct SlowDisk {
    std::mutex mutex;
    std::vector<std::string> written;
    std::atomic<bool> fail{false};
    SaveWriter::WriteFn fn() {
        return [this](const std::filesystem::path&,
                      const std::string& bytes) -> std::optional<std::string> {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard lock(mutex);
            written.push_back(bytes);
            if (fail) return std::string("disk full");
            return std::nullopt;
        };
    }
};

TEST(SaveWriter, WritesEveryFlushInTheOrderPosted) {
    SlowDisk disk;
    SaveWriter writer(disk.fn());
    std::vector<std::string> posted;
    for (int i = 0; i < 40; ++i) {
        posted.push_back("state " + std::to_string(i));
        writer.post("record", posted.back());
    }
    writer.drain();
    std::lock_guard lock(disk.mutex);
    EXPECT_EQ(disk.written, posted);
}

TEST(SaveWriter, PostReturnsBeforeTheSlowWriteIsDone) {
    SlowDisk disk;
    SaveWriter writer(disk.fn());
    writer.post("record", "a");
    writer.post("record", "b");
    EXPECT_LT(writer.completed(), 2);  // two writes of 2 ms each cannot both be done yet
    writer.drain();
    EXPECT_EQ(writer.completed(), 2);
}

TEST(SaveWriter, EndingTheWriterWritesWhatIsStillQueued) {
    SlowDisk disk;
    {
        SaveWriter writer(disk.fn());
        for (int i = 0; i < 10; ++i) writer.post("record", std::to_string(i));
    }
    std::lock_guard lock(disk.mutex);
    ASSERT_EQ(disk.written.size(), 10u);
    EXPECT_EQ(disk.written.back(), "9");
}

TEST(SaveWriter, AFailedWriteDoesNotStopTheOnesAfter) {
    SlowDisk disk;
    SaveWriter writer(disk.fn());
    disk.fail = true;
    writer.post("record", "lost");
    writer.drain();
    disk.fail = false;
    writer.post("record", "kept");
    writer.drain();
    std::lock_guard lock(disk.mutex);
    EXPECT_EQ(disk.written, (std::vector<std::string>{"lost", "kept"}));
}

TEST(SaveWriter, AFailingStreakIsToldOnceThoughEachMessageNamesAnotherFile) {
    int serial = 0;
    std::atomic<bool> fail{true};
    testing::internal::CaptureStderr();
    {
        SaveWriter writer([&](const std::filesystem::path&,
                              const std::string&) -> std::optional<std::string> {
            if (!fail) return std::nullopt;
            return "cannot write r.record.tmp-7-" + std::to_string(serial++) + ": No space left";
        });
        for (int i = 0; i < 5; ++i) writer.post("r.record", "x");
        writer.drain();
        EXPECT_EQ(writer.failed(), 5);
        fail = false;
        writer.post("r.record", "x");
        writer.drain();
        fail = true;  // a new streak after a success is told again
        for (int i = 0; i < 3; ++i) writer.post("r.record", "x");
        writer.drain();
    }
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 2) << told;
    EXPECT_NE(told.find("tmp-7-0: No space left"), std::string::npos) << told;
    EXPECT_NE(told.find("tmp-7-5: No space left"), std::string::npos) << told;
}

TEST(SaveWriter, TheFileOnDiskHoldsTheLastFlushedState) {
    auto dir =
        std::filesystem::temp_directory_path() / ("mirudan-writer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = platform::store::recordFileFor(dir, "com.example.mirudan");
    {
        SaveWriter writer;  // the real atomic replace
        platform::store::FileRecord record(path,
                                           [&](const std::filesystem::path& p, std::string bytes) {
                                               writer.post(p, std::move(bytes));
                                           });
        for (int stage = 1; stage <= 5; ++stage) {
            record.set("stage" + std::to_string(stage), std::int32_t{1});
            record.set("best", std::int32_t{stage});
            record.flush();
        }
    }
    platform::store::FileRecord reread(path);
    EXPECT_EQ(reread.get("best"), platform::Value{std::int32_t{5}});
    EXPECT_EQ(reread.get("stage5"), platform::Value{std::int32_t{1}});
    std::filesystem::remove_all(dir);
}

}  // namespace
