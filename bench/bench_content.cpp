// SPDX-License-Identifier: MIT
// What loading and checking the game's content costs at start-up.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "content/loader.hpp"
#include "game/controllers.hpp"

namespace {

void BM_LoadGameContent(benchmark::State& state) {
    for (auto _ : state) {
        auto r = content::loadDirectories({MIRUDAN_CONTENT_DIR}, &game::checkControllers);
        if (!r.ok()) state.SkipWithError("the game content does not load");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LoadGameContent)->Unit(benchmark::kMillisecond);

void BM_ValidateGameContent(benchmark::State& state) {
    auto r = content::loadDirectories({MIRUDAN_CONTENT_DIR});
    if (!r.ok()) {
        state.SkipWithError("the game content does not load");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(content::validate(*r.content, &game::checkControllers));
}
BENCHMARK(BM_ValidateGameContent)->Unit(benchmark::kMicrosecond);

}  // namespace
