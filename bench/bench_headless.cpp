// SPDX-License-Identifier: MIT
// In-process costs of the headless runner: a whole replayed run of a stage, ticks of the
// session on a running stage, trace lines, and the save record's encode, decode and
// durable replace.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "content/loader.hpp"
#include "game/controllers.hpp"
#include "main/runner/script.hpp"
#include "main/runner/session.hpp"
#include "platform/store/file_record.hpp"

namespace {

const content::Content& realContent() {
    static const content::Content loaded = [] {
        auto result = content::loadDirectories({MIRUDAN_CONTENT_DIR}, game::checkControllers);
        if (!result.ok()) {
            for (const auto& e : result.errors) std::cerr << e.format() << "\n";
            std::abort();
        }
        return *result.content;
    }();
    return loaded;
}

runner::SessionDef sessionDef() {
    const auto& s = realContent().settings;
    return {.frameRate = static_cast<double>(s.frameRate),
            .stageWidth = s.stageWidth,
            .stageHeight = s.stageHeight};
}

// A committed three-star replay, from a fresh session each time.
void replay(benchmark::State& state, const char* file) {
    std::ifstream in(std::filesystem::path(MIRUDAN_CONTENT_DIR) / "../replays" / file);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    auto script = runner::parseScript(text, file);
    if (text.empty() || script.error) {
        state.SkipWithError("a replay is missing or bad");
        return;
    }
    long long ticks = 0;
    for (auto _ : state) {
        platform::headless::Backend backend;
        backend.trace().keepLines(false);
        runner::Session session(realContent().library, backend, sessionDef());
        std::ostringstream err;
        runner::ScriptRunner player(session, err);
        if (player.run(script) != runner::Outcome::Done) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        ticks += session.ticks();
    }
    state.counters["ticks/s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}
void BM_ReplayStage1(benchmark::State& state) {
    replay(state, "stage01.txt");
}
BENCHMARK(BM_ReplayStage1)->Unit(benchmark::kMillisecond);
// The stage whose replay costs the most per tick: stage 32, whose three fast spinners are
// boxed anew every tick for their contact with the box.
void BM_ReplayBusiestStage(benchmark::State& state) {
    replay(state, "stage32.txt");
}
BENCHMARK(BM_ReplayBusiestStage)->Unit(benchmark::kMillisecond);

// One tick of the session on stage 7 in play: the run started by a tap, then the finger
// held on the box while the course moves; a new run as soon as the box is off the course.
void BM_SessionTickOnAStage(benchmark::State& state) {
    platform::headless::Backend backend;
    backend.trace().keepLines(false);
    runner::Session session(realContent().library, backend, sessionDef());
    session.start();
    const clip::Clip* box = nullptr;
    auto startRun = [&] {
        session.gotoLabel("game7");
        session.pointerDown(100, 900);
        session.pointerUp(100, 900);
        session.advanceTicks(1);
        box = session.scene().root()->find("game7/dBox");
        if (!box) return;
        const base::Vec2 at = box->worldMatrix().apply(base::Vec2{0, 0});
        session.pointerDown(at.x, at.y);
    };
    startRun();
    if (!box) {
        state.SkipWithError("stage 7 has no box");
        return;
    }
    long long runs = 1;
    for (auto _ : state) {
        session.advanceTicks(1);
        if (session.label() != "game7" || box->currentFrame() != 1) {
            state.PauseTiming();
            startRun();
            ++runs;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_SessionTickOnAStage);

void BM_TraceWriteLine(benchmark::State& state) {
    platform::headless::Trace trace;
    trace.keepLines(false);
    for (auto _ : state) {
        trace.write(trace.line("write")
                        .text("record", "com.example.mirudan")
                        .text("key", "hhhhh")
                        .text("type", "real")
                        .real("value", 1172.9066666666668));
    }
}
BENCHMARK(BM_TraceWriteLine);

platform::store::Values fullRecord() {
    platform::store::Values v;
    for (int n = 1; n <= 40; ++n) {
        v["stage" + std::to_string(n)] = std::int32_t{1};
        v["stage" + std::to_string(n) + "s"] = std::int32_t{3};
    }
    v["best"] = std::int32_t{40};
    v["soundd"] = true;
    for (const char* k : {"ct", "ssh", "ssw", "hhhh", "hhhhh", "pad", "ps"})
        v[k] = 1172.9066666666668;
    v["sh"] = std::int32_t{812};
    v["sw"] = std::int32_t{375};
    return v;
}

void BM_RecordEncode(benchmark::State& state) {
    auto v = fullRecord();
    for (auto _ : state) benchmark::DoNotOptimize(platform::store::encode(v));
}
BENCHMARK(BM_RecordEncode);

void BM_RecordDecode(benchmark::State& state) {
    auto bytes = platform::store::encode(fullRecord());
    for (auto _ : state) benchmark::DoNotOptimize(platform::store::decode(bytes));
}
BENCHMARK(BM_RecordDecode);

// One flush of a full record to disk: temporary file, fsync, rename, folder fsync.
void BM_RecordWriteAtomically(benchmark::State& state) {
    auto path = std::filesystem::temp_directory_path() / "mirudan-bench.record";
    auto bytes = platform::store::encode(fullRecord());
    for (auto _ : state) {
        if (auto error = platform::store::writeAtomically(path, bytes)) {
            state.SkipWithError(error->c_str());
            break;
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_RecordWriteAtomically)->Unit(benchmark::kMicrosecond);

}  // namespace
