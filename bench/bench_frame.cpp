// SPDX-License-Identifier: MIT
// In-process costs of one frame: walking the clip tree into triangles, on the title
// and on a stage in play, at the window sizes the bars are measured at.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>

#include "content/loader.hpp"
#include "draw_list.hpp"
#include "game/app/app_root.hpp"
#include "game/controllers.hpp"
#include "letterbox.hpp"
#include "main/runner/session.hpp"
#include "painter.hpp"
#include "raster.hpp"

namespace {

struct Fixture {
    content::Content content;
    std::unique_ptr<platform::headless::Backend> backend;
    std::unique_ptr<runner::Session> session;
};

// The game after boot, on the title or on stage 1 half a second into the run; `held`:
// with the box held from there on, so the run goes on. `launchClosed`: the title with its
// launch window closed, as it stands idle.
Fixture& gameAt(bool stage, bool held = false, bool launchClosed = false) {
    static std::unique_ptr<Fixture> fixtures[4];
    auto& slot = fixtures[held ? 2 : stage ? 1 : launchClosed ? 3 : 0];
    if (slot && !held) return *slot;  // a held run is played from its start each time
    auto loaded = content::loadDirectories({MIRUDAN_CONTENT_DIR}, game::checkControllers);
    if (!loaded.ok()) {
        for (const auto& e : loaded.errors) std::cerr << e.format() << "\n";
        std::abort();
    }
    slot = std::make_unique<Fixture>();
    slot->content = std::move(*loaded.content);
    slot->backend = std::make_unique<platform::headless::Backend>(platform::headless::BackendDef{});
    slot->backend->trace().keepLines(false);
    slot->session = std::make_unique<runner::Session>(slot->content.library, *slot->backend);
    auto& s = *slot->session;
    s.start();
    s.runUntilLabel("title", 600);
    if (launchClosed) {
        s.advanceTicks(30);
        if (auto error = s.clickClip("cm/cmwind_btn")) {
            std::cerr << *error << "\n";
            std::abort();
        }
        s.advanceTicks(30);
    }
    if (stage) {
        s.root()->gotoLabel("game1");
        s.pointerDown(320, 480);
        s.pointerUp(320, 480);
        if (held) s.pointerDown(320, 700);  // where the box starts
        s.advanceTicks(30);
    }
    return *slot;
}

void buildFrame(benchmark::State& state, bool stage) {
    Fixture& f = gameAt(stage);
    const double width = static_cast<double>(state.range(0)),
                 height = static_cast<double>(state.range(1));
    auto box = render::Letterbox::fit(640, 960, width, height);
    render::DrawListBuilder builder;
    render::DrawList list;
    for (auto _ : state) {
        list.clear();
        builder.build(*f.session->scene().root(), box.stageToPixels(), list);
        benchmark::DoNotOptimize(list.vertices.data());
    }
    // How much the rasteriser has to fill: the triangles' area over the window's.
    double area = 0;
    const auto& v = list.vertices;
    for (std::size_t k = 0; k + 2 < list.indices.size(); k += 3) {
        const auto &a = v[list.indices[k]], &b = v[list.indices[k + 1]],
                   &c = v[list.indices[k + 2]];
        area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    state.counters["vertices"] = static_cast<double>(v.size());
    state.counters["triangles"] = static_cast<double>(list.indices.size() / 3);
    state.counters["texts"] = static_cast<double>(list.texts.size());
    state.counters["overdraw"] = area / (width * height);
}

void BM_TitleFrame(benchmark::State& state) {
    buildFrame(state, false);
}
void BM_StageFrame(benchmark::State& state) {
    buildFrame(state, true);
}

BENCHMARK(BM_TitleFrame)->Args({640, 960})->Args({1080, 1920})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageFrame)->Args({640, 960})->Args({1080, 1920})->Unit(benchmark::kMicrosecond);

// As the window lists a frame: one tick on (not timed), then the list kept from the last
// frame brought up to date; what the builder listed again and wrote, per frame.
void keepFrame(benchmark::State& state, bool stage) {
    Fixture& f = gameAt(stage, true);
    auto box = render::Letterbox::fit(640, 960, static_cast<double>(state.range(0)),
                                      static_cast<double>(state.range(1)));
    render::DrawListBuilder builder;
    render::DrawList list;
    builder.build(*f.session->scene().root(), box.stageToPixels(), list);
    const std::uint64_t clips = builder.clipsListed(), shapes = builder.shapesWritten(),
                        placed = builder.placementsBuilt();
    int ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (stage) f.session->pointerMove(320 + 20 * std::sin(++ticks / 9.0), 700);
        f.session->advanceTicks(1);
        state.ResumeTiming();
        builder.build(*f.session->scene().root(), box.stageToPixels(), list);
        benchmark::DoNotOptimize(list.commands.data());
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["clips"] = static_cast<double>(builder.clipsListed() - clips) / frames;
    state.counters["shapes"] = static_cast<double>(builder.shapesWritten() - shapes) / frames;
    state.counters["placed"] = static_cast<double>(builder.placementsBuilt() - placed) / frames;
    state.counters["commands"] = static_cast<double>(list.commands.size());
    if (stage) state.counters["in-play"] = f.session->label() == "game1" ? 1 : 0;
}
void BM_TitleFrameKept(benchmark::State& state) {
    keepFrame(state, false);
}
void BM_StageFrameKept(benchmark::State& state) {
    keepFrame(state, true);
}
BENCHMARK(BM_TitleFrameKept)->Args({640, 960})->Args({1080, 1920})->Unit(benchmark::kMicrosecond);
// A run lasts a while: iterations fixed, so the stage stays in play.
BENCHMARK(BM_StageFrameKept)
    ->Args({640, 960})
    ->Args({1080, 1920})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// How much of the window the software renderer redraws per tick while a stage plays.
void BM_StageRedrawnArea(benchmark::State& state) {
    Fixture& f = gameAt(true);
    const double width = static_cast<double>(state.range(0)),
                 height = static_cast<double>(state.range(1));
    auto box = render::Letterbox::fit(640, 960, width, height);
    base::Rect area{0, 0, width, height};
    render::DrawListBuilder builder;
    render::DrawList list;
    render::FrameDiff diff;
    double redrawn = 0;
    long long frames = 0;
    for (auto _ : state) {
        f.session->advanceTicks(1);
        list.clear();
        builder.build(*f.session->scene().root(), box.stageToPixels(), list);
        for (const auto& r : diff.update(list, area)) redrawn += r.width() * r.height();
        ++frames;
    }
    state.counters["redrawn"] = redrawn / static_cast<double>(frames) / (width * height);
}
BENCHMARK(BM_StageRedrawnArea)->Args({640, 960})->Iterations(120)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Filling a whole frame's triangles into memory (text left out): what a full redraw of
// the software window costs, against the known ~11 ms of a CPU rasteriser for a
// 70-shape frame at 1080 x 1920.
void rasteriseFrame(benchmark::State& state, bool stage) {
    Fixture& f = gameAt(stage);
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    auto box = render::Letterbox::fit(640, 960, width, height);
    render::DrawListBuilder builder;
    render::DrawList list;
    builder.build(*f.session->scene().root(), box.stageToPixels(), list);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(height));
    render::PixelTarget target{pixels.data(), width, width, height, false};
    const base::Rect all{0, 0, static_cast<double>(width), static_cast<double>(height)};
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), 0xffffffffu);
        render::fillTriangles(target, all, list.vertices.data(), list.indices.data(),
                              list.indices.size());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["shapes"] = static_cast<double>(list.commands.size());
}
void BM_RasteriseTitle(benchmark::State& state) {
    rasteriseFrame(state, false);
}
void BM_RasteriseStage(benchmark::State& state) {
    rasteriseFrame(state, true);
}
BENCHMARK(BM_RasteriseTitle)->Args({640, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasteriseStage)->Args({640, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A window-like surface with SDL's software renderer on it, as the game's window is drawn here.
struct SoftwareWindow {
    SDL_Surface* surface;
    SDL_Renderer* renderer;
    SoftwareWindow(int width, int height)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888)),
          renderer(surface ? SDL_CreateSoftwareRenderer(surface) : nullptr) {}
    ~SoftwareWindow() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    SoftwareWindow(const SoftwareWindow&) = delete;
    SoftwareWindow& operator=(const SoftwareWindow&) = delete;
};

// A whole repaint of the software window, as at a screen change: the draw list built
// afresh (meshes and placements cold or warm), then painted with the window's painter,
// text included, onto a window-like surface.
void paintWhole(benchmark::State& state, bool stage, bool cold) {
    Fixture& f = gameAt(stage);
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    auto box = render::Letterbox::fit(640, 960, width, height);
    SoftwareWindow window(width, height);
    if (!window.renderer) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Surface* surface = window.surface;
    SDL_Renderer* renderer = window.renderer;
    {
        render::Painter painter(renderer, f.content.settings.font);
        painter.setPixelTarget(surface);
        render::DrawListBuilder builder;
        render::DrawList list;
        for (auto _ : state) {
            if (cold) builder.clearCache();
            list.clear();
            builder.build(*f.session->scene().root(), box.stageToPixels(), list);
            painter.prepare(list);
            SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
            SDL_RenderClear(renderer);
            painter.draw(list);
            SDL_RenderFlush(renderer);
            painter.endFrame();
            benchmark::DoNotOptimize(surface->pixels);
        }
    }
}
void BM_PaintTitleWhole(benchmark::State& state) {
    paintWhole(state, false, state.range(2) != 0);
}
void BM_PaintStageWhole(benchmark::State& state) {
    paintWhole(state, true, false);
}
BENCHMARK(BM_PaintTitleWhole)
    ->Args({640, 960, 0})
    ->Args({640, 960, 1})
    ->Args({1080, 1920, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintStageWhole)->Args({640, 960})->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One tick of the software window on the title or in play: the draw list built, compared
// with the last frame, and only the changed rectangles painted, as the game's loop does
// (the backdrop of the unchanged layers kept between ticks). The paint's own share is
// the counter `paint-us`.
void redrawTick(benchmark::State& state, bool stage, bool launchClosed = false, bool held = false) {
    Fixture& f = gameAt(stage, held, launchClosed);
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    auto box = render::Letterbox::fit(640, 960, width, height);
    SoftwareWindow window(width, height);
    if (!window.renderer) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Surface* surface = window.surface;
    SDL_Renderer* renderer = window.renderer;
    double paintUs = 0;
    {
        render::Painter painter(renderer, f.content.settings.font);
        painter.setPixelTarget(surface);
        render::DrawListBuilder builder;
        render::DrawList list;
        render::FrameDiff diff;
        const base::Rect all{0, 0, static_cast<double>(width), static_cast<double>(height)};
        int ticks = 0;
        auto frame = [&] {
            if (held) f.session->pointerMove(320 + 20 * std::sin(++ticks / 9.0), 700);
            f.session->advanceTicks(1);
            list.clear();
            builder.build(*f.session->scene().root(), box.stageToPixels(), list);
            painter.prepare(list);
            const auto t0 = std::chrono::steady_clock::now();
            for (const base::Rect& r : diff.update(list, all)) {
                SDL_Rect pixels{static_cast<int>(r.left), static_cast<int>(r.top),
                                static_cast<int>(r.width()), static_cast<int>(r.height())};
                SDL_RenderSetClipRect(renderer, &pixels);
                painter.draw(list, &r);
            }
            SDL_RenderFlush(renderer);
            painter.endFrame();
            return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count();
        };
        for (int k = 0; k < 5; ++k) frame();  // the whole first frame, the backdrop formed
        for (auto _ : state) paintUs += frame();
    }
    state.counters["paint-us"] = paintUs / static_cast<double>(state.iterations());
    if (held) state.counters["in-play"] = f.session->label() == "game1" ? 1 : 0;
}
void BM_RedrawTitleTick(benchmark::State& state) {
    redrawTick(state, false);
}
void BM_RedrawStageTick(benchmark::State& state) {
    redrawTick(state, true);
}
// Stage 1 in play with the box dragged side to side: the course moves and the box follows.
void BM_RedrawStageTickInPlay(benchmark::State& state) {
    redrawTick(state, true, false, true);
}
// The title as it stands idle (the launch window closed): only the hero's tween redraws.
void BM_RedrawIdleTitleTick(benchmark::State& state) {
    redrawTick(state, false, true);
}
BENCHMARK(BM_RedrawTitleTick)->Args({640, 960})->Args({1080, 1920})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawIdleTitleTick)->Args({640, 960})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawStageTick)->Args({640, 960})->Iterations(240)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawStageTickInPlay)
    ->Args({640, 960})
    ->Iterations(240)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
