// SPDX-License-Identifier: MIT
// What loading and checking the game's content costs at start-up.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/compact.hpp"
#include "content/loader.hpp"
#include "game/controllers.hpp"

namespace {

// Each pass starts from the content folder again and drops its result at the end of the body, so
// the time includes freeing the loaded content.
void BM_LoadGameContent(benchmark::State& state) {
    for (auto _ : state) {
        auto r = content::loadDirectories({MIRUDAN_CONTENT_DIR}, &game::checkControllers);
        if (!r.ok()) state.SkipWithError("the game content does not load");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LoadGameContent)->Unit(benchmark::kMillisecond);

// Loading happens once, before the timed loop, and without the controller check, so that check is
// first run by the timed validate call.
void BM_ValidateGameContent(benchmark::State& state) {
    auto r = content::loadDirectories({MIRUDAN_CONTENT_DIR});
    // The loop dereferences r.content, so a failed load has to return here.
    if (!r.ok()) {
        state.SkipWithError("the game content does not load");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(content::validate(*r.content, &game::checkControllers));
}
BENCHMARK(BM_ValidateGameContent)->Unit(benchmark::kMicrosecond);

// What the desktop game pays at start-up when its compact copy is current: every content
// file read and hashed, the copy read, checked and decoded.
void BM_LoadGameContentCached(benchmark::State& state) {
    // The process id keeps two bench processes running at once from sharing a cache file.
    auto cache = std::filesystem::temp_directory_path() /
                 ("mirudan-bench-cache-" + std::to_string(::getpid()) + ".bin");
    content::CacheUse use{};
    // This untimed call leaves a current copy behind, so the timed calls measure reading it rather
    // than making it.
    content::loadDirectoriesCached({MIRUDAN_CONTENT_DIR}, &game::checkControllers, cache, &use);
    for (auto _ : state) {
        auto r = content::loadDirectoriesCached({MIRUDAN_CONTENT_DIR}, &game::checkControllers,
                                                cache, &use);
        // A successful load is not enough: use must also say Read, or the time would belong to
        // another path.
        if (!r.ok() || use != content::CacheUse::Read)
            state.SkipWithError("the compact copy is not used");
        benchmark::DoNotOptimize(r);
    }
    std::filesystem::remove(cache);
}
BENCHMARK(BM_LoadGameContentCached)->Unit(benchmark::kMillisecond);

// The decoding alone, from bytes in memory.
void BM_DecodeCompactContent(benchmark::State& state) {
    auto r = content::loadDirectories({MIRUDAN_CONTENT_DIR});
    if (!r.ok()) {
        state.SkipWithError("the game content does not load");
        return;
    }
    // Encoding and decoding share this key, since a copy whose header does not match the key is
    // refused.
    const content::CompactKey key{"bench", 1};
    const std::string bytes = content::encodeCompact(*r.content, key);
    state.counters["bytes"] = static_cast<double>(bytes.size());
    for (auto _ : state) benchmark::DoNotOptimize(content::decodeCompact(bytes, key));
}
BENCHMARK(BM_DecodeCompactContent)->Unit(benchmark::kMillisecond);

}  // namespace
