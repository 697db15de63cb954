// SPDX-License-Identifier: MIT
// What makes the desktop game tell the player that progress cannot be saved: a record
// that is left alone at start (a read error, not a record file, a newer record) or a
// flush that fails.
// A record that reads and writes never does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/store/file_record.hpp"
#include "sdl_backend.hpp"

namespace {

namespace fs = std::filesystem;

TEST(SdlStorage, ProgressIsUnsavedWhenTheRecordIsLeftAloneOrAFlushFails) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    const std::string appId = "com.example.mirudan";
    struct Case {
        const char* what;
        std::function<void(const fs::path& record)> before;  // what is at the path
        std::function<void(const fs::path& folder)> beforeFlush;
        bool unsaved;
    };
    auto file = [](std::string bytes) {
        return [bytes](const fs::path& p) { std::ofstream(p, std::ios::binary) << bytes; };
    };
    auto nothing = [](const fs::path&) {};
    const Case cases[] = {
        {"no record yet", nothing, nothing, false},
        {"a record", file(platform::store::encode({{"best", std::int32_t{3}}})), nothing, false},
        {"a broken record (kept aside, a fresh one written)", file("mirudan-record 1\nbest"),
         nothing, false},
        {"a folder at the path", [](const fs::path& p) { fs::create_directories(p / "x"); },
         nothing, true},
        // Reading a process's memory from address 0 fails with EIO, for root too.
        {"a record that fails to read",
         [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }, nothing, true},
        {"a newer record", file("mirudan-record 2\nbest int 3\nend 1\n"), nothing, true},
        {"the folder vanishes before a flush", nothing,
         [](const fs::path& folder) { fs::remove_all(folder); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto folder = fs::temp_directory_path() / ("mirudan-unsaved-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto path = platform::store::recordFileFor(folder, appId);
        c.before(path);
        testing::internal::CaptureStderr();
        {
            platform::sdl::Backend backend(
                platform::sdl::BackendDef{.appId = appId, .saveFolder = folder, .audio = false});
            auto& record = backend.services().storage.open(appId);
            c.beforeFlush(folder);
            record.set("best", std::int32_t{4});
            record.flush();
            // The flush is written on the writer's thread.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (c.unsaved && !backend.progressUnsaved() &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(backend.progressUnsaved(), c.unsaved);
        }
        std::string told = testing::internal::GetCapturedStderr();
        // Each problem is told once on stderr; nothing is said when all is well.
        if (c.unsaved) {
            EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        }
        if (!c.unsaved) {
            auto reread = platform::store::read(path);
            ASSERT_TRUE(reread.values) << reread.error;
            EXPECT_EQ(reread.values->at("best"), platform::Value{std::int32_t{4}});
        }
        fs::remove_all(folder);
    }
    SDL_Quit();
}

}  // namespace
