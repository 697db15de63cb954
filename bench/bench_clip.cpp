// SPDX-License-Identifier: MIT
// Costs of the clip runtime on a stage-sized tree: one tick, the exact point test on a
// long stroked course, and pointer routing through nested buttons.
#include <benchmark/benchmark.h>

#include <cmath>

#include "clip/scene.hpp"

namespace {

using clip::Clip;
using clip::ClipDef;
using clip::Layer;

clip::Shape box(double x, double y, double w, double h) {
    clip::Paint p;
    p.fill = clip::Color{};
    return {clip::Polygon{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}}, p};
}

Layer instanceLayer(std::string name, std::string def, double x, double y) {
    Layer l;
    l.name = std::move(name);
    l.clipDef = std::move(def);
    clip::Keyframe k;
    k.transform.x = x;
    k.transform.y = y;
    l.keys = {k};
    return l;
}

// A screen of `n` playing 30-frame pieces, each with one tick handler; the pieces hold
// a box and a circle.
struct Stage {
    explicit Stage(int n) {
        ClipDef piece;
        piece.id = "Piece";
        piece.frameCount = 30;
        Layer art;
        art.shapes = {box(0, 0, 20, 20), {clip::Circle{{10, 10}, 6}, clip::Paint{}}};
        piece.layers = {art};
        lib.add(piece);
        ClipDef root;
        root.id = "Root";
        root.frameCount = 1;
        for (int i = 0; i < n; ++i) {
            std::string name = "p";
            name += std::to_string(i);
            root.layers.push_back(instanceLayer(name, "Piece", (i % 20) * 30, (i / 20) * 30));
        }
        lib.add(root);
        auto factory = [this](Clip& c) -> std::unique_ptr<clip::Controller> {
            if (c.def().id == "Piece") {
                subs.push_back(c.onTick([&c] { benchmark::DoNotOptimize(c.x()); }));
            }
            return nullptr;
        };
        scene = std::make_unique<clip::Scene>(lib, factory);
        scene->createRoot("Root");
    }
    clip::Library lib;
    std::vector<clip::Subscription> subs;
    std::unique_ptr<clip::Scene> scene;
};

void TickOfPlayingPieces(benchmark::State& state) {
    Stage stage(int(state.range(0)));
    for (auto _ : state) stage.scene->tick();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TickOfPlayingPieces)->Arg(50)->Arg(400);

// A winding course of `points` points, 60 wide, turned and scaled by its parent: the box's
// reference point is tested against it every tick.
void CourseHitTest(benchmark::State& state) {
    clip::Library lib;
    ClipDef course;
    course.id = "Course";
    clip::Polyline line;
    for (int i = 0; i < state.range(0); ++i) {
        line.points.push_back({i * 4.0, 200 * std::sin(i * 0.05)});
    }
    line.width = 60;
    line.join = clip::LineJoin::Miter;
    line.cap = clip::LineCap::Butt;
    clip::Paint p;
    p.stroke = clip::Color{};
    Layer art;
    art.shapes = {{line, p}};
    course.layers = {art};
    lib.add(course);
    ClipDef root;
    root.id = "Root";
    Layer l = instanceLayer("lineMC", "Course", 20, 480);
    l.keys[0].transform.rotation = 12;
    l.keys[0].transform.scaleX = 0.5;
    root.layers = {l};
    lib.add(root);
    clip::Scene scene(lib, nullptr);
    Clip* c = scene.createRoot("Root").child("lineMC");
    double x = 0;
    for (auto _ : state) {
        x = x > 600 ? 0 : x + 1.7;
        benchmark::DoNotOptimize(c->hitTestPoint({x, 480 + 40 * std::sin(x)}));
    }
}
BENCHMARK(CourseHitTest)->Arg(100)->Arg(1000);

void PressAndReleaseOnAButton(benchmark::State& state) {
    Stage stage(400);
    Clip* target = stage.scene->root()->child("p210");
    auto press = target->onClick([](const clip::PointerEvent&) {});
    for (auto _ : state) {
        stage.scene->pointerDown({305, 315});
        stage.scene->pointerUp({305, 315});
    }
}
BENCHMARK(PressAndReleaseOnAButton);

}  // namespace
