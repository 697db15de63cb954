// SPDX-License-Identifier: MIT
// The content loader on a real content folder with one file replaced by the input: it
// either lists errors that name a file or gives content that plays. Accepted content is
// started and played for some ticks: the boot, the title, the replaced stage with a tap
// and a drag.
//
// Input: the replacement file's bytes. A first line "@PATH" names the file to replace
// (relative to the content folder); without it the input replaces stages/stage01.json.

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "content/loader.hpp"
#include "fuzz.hpp"
#include "game/controllers.hpp"
#include "main/runner/session.hpp"

namespace {

namespace fs = std::filesystem;

// A private copy of the real content, made once; removed at exit.
struct Folder {
    fs::path dir;
    Folder() {
        dir = fs::temp_directory_path() / ("mirudan-fuzz-content-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::copy(MIRUDAN_CONTENT_DIR, dir, fs::copy_options::recursive);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void spit(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<long>(bytes.size()));
}

void play(const content::Content& c, int stage) {
    platform::headless::Backend backend;
    backend.trace().keepLines(false);
    runner::Session session(
        c.library, backend,
        runner::SessionDef{.frameRate = static_cast<double>(c.settings.frameRate),
                           .stageWidth = c.settings.stageWidth,
                           .stageHeight = c.settings.stageHeight});
    session.start();
    session.runUntilLabel("title", 120);
    session.gotoLabel("game" + std::to_string(stage));
    session.pointerDown(320, 480);
    session.pointerUp(320, 480);
    session.pointerDown(320, 700);
    for (int i = 0; i < 90; ++i) {
        session.pointerMove(320 + (i % 7) * 3, 700 - i * 4);
        session.advanceTicks(1);
    }
    session.pointerUp(320, 340);
    session.advanceTicks(30);
    FUZZ_CHECK(session.leaks().empty(), "no web view outlives what opened it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string name = "stages/stage01.json";
    if (input.starts_with('@')) {
        auto nl = input.find('\n');
        name = std::string(input.substr(1, nl == std::string_view::npos ? input.npos : nl - 1));
        input = nl == std::string_view::npos ? std::string_view{} : input.substr(nl + 1);
        // Only a file that is there already, inside the folder.
        if (name.empty() || name.find("..") != std::string::npos || name.front() == '/' ||
            !fs::is_regular_file(folder().dir / name) || fs::path(name).extension() != ".json")
            return 0;
    }
    fs::path file = folder().dir / name;
    std::string original = slurp(file);
    spit(file, input);
    auto loaded = content::loadDirectories({folder().dir}, game::checkControllers);
    spit(file, original);
    if (!loaded.ok()) {
        FUZZ_CHECK(!loaded.errors.empty(), "a refused load lists its errors");
        for (const auto& e : loaded.errors)
            FUZZ_CHECK(!e.file.empty() && !e.message.empty(), "each error names a file and what");
        return 0;
    }
    int stage = 1;
    if (name.starts_with("stages/stage") && name.size() >= 16)
        stage = std::stoi(name.substr(12, 2));
    play(*loaded.content, stage >= 1 && stage <= 40 ? stage : 1);
    return 0;
}
