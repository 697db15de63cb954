// SPDX-License-Identifier: MIT
// What the scene walk hands the renderer: alpha down the tree, hidden clips left
// out, placeholders filled from the nearest prop, the clip's place on the stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "clip/scene.hpp"
#include "draw_list.hpp"
#include "draw_list_difference.hpp"

namespace {

using base::Rect;

using clip::Color;

clip::Shape square(double x, double y, double size, Color color) {
    return clip::Shape{clip::Polygon{{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}},
                       clip::Paint{color, {}, 0, clip::LineJoin::Round}};
}
clip::Shape text(std::string s) {
    return clip::Shape{clip::Text{std::move(s), 20, {0, 0}, clip::TextAlign::Left, false},
                       clip::Paint{Color{10, 20, 30, 200}, {}, 0, clip::LineJoin::Round}};
}

class DrawListTest : public testing::Test {
protected:
    void SetUp() override {
        clip::ClipDef label{.id = "Label",
                            .layers = {clip::Layer{
                                .shapes = {text("STAGE {stage} of {pages}"), text("{nobody}")}}}};
        clip::ClipDef card{
            .id = "Card",
            .layers = {clip::Layer{.shapes = {square(0, 0, 10, Color{255, 0, 0, 255})}},
                       clip::Layer{.name = "label", .clipDef = "Label"}}};
        clip::Layer half{.name = "faded", .clipDef = "Card", .props = {{"stage", "7"}}};
        half.keys = {clip::Keyframe{.frame = 1, .transform = {.x = 100, .y = 50}, .alpha = 0.5}};
        clip::Layer hidden{.name = "hidden", .clipDef = "Card"};
        clip::ClipDef root{.id = "Root", .layers = {half, hidden}, .props = {{"pages", "2"}}};
        for (auto* def : {&label, &card, &root}) library.add(*def);
        scene = std::make_unique<clip::Scene>(library, [](clip::Clip&) { return nullptr; });
        scene->createRoot("Root");
    }
    render::DrawList build(render::DrawListBuilder& builder) {
        render::DrawList list;
        builder.build(*scene->root(), base::Affine{2, 0, 0, 2, 0, 0}, list);
        return list;
    }
    clip::Library library;
    std::unique_ptr<clip::Scene> scene;
};

TEST_F(DrawListTest, AlphaMultipliesDownAndHiddenClipsDrawNothing) {
    scene->root()->child("hidden")->setVisible(false);
    render::DrawListBuilder builder;
    render::DrawList list = build(builder);
    std::uint8_t most = 0;
    for (const auto& v : list.vertices) most = std::max(most, v.a);
    EXPECT_EQ(most, 128);              // the square's 255 at the instance's 0.5
    ASSERT_EQ(list.texts.size(), 2u);  // the hidden card's label is left out
    EXPECT_EQ(list.texts[0].color.a, 100);
}

TEST_F(DrawListTest, PlaceholdersComeFromTheNearestClipThatHasTheProp) {
    render::DrawListBuilder builder;
    render::DrawList list = build(builder);
    ASSERT_GE(list.texts.size(), 2u);
    EXPECT_EQ(list.texts[0].text, "STAGE 7 of 2");
    EXPECT_EQ(list.texts[1].text, "{nobody}");
}

// An outlined text is two draws: the font's own stroke beneath, then the letters.
TEST(DrawListText, OutlineGoesBeneathTheLettersAsOneDraw) {
    clip::Library library;
    clip::Shape outlined = text("ミルダン");
    outlined.paint.stroke = Color{1, 2, 3, 255};
    outlined.paint.strokeWidth = 5;
    clip::Shape bare = text("only outline");
    bare.paint.fill.reset();
    bare.paint.stroke = Color{9, 9, 9, 255};
    bare.paint.strokeWidth = 2;
    library.add(clip::ClipDef{.id = "Root", .layers = {clip::Layer{.shapes = {outlined, bare}}}});
    clip::Scene scene(library, [](clip::Clip&) { return nullptr; });
    scene.createRoot("Root");
    render::DrawListBuilder builder;
    render::DrawList list;
    builder.build(*scene.root(), base::Affine{}, list);
    ASSERT_EQ(list.texts.size(), 3u);
    EXPECT_EQ(list.texts[0].outline, 5);
    EXPECT_EQ(list.texts[0].color, (Color{1, 2, 3, 255}));
    EXPECT_EQ(list.texts[1].outline, 0);
    EXPECT_EQ(list.texts[1].color, (Color{10, 20, 30, 200}));
    EXPECT_EQ(list.texts[2].text, "only outline");
    EXPECT_EQ(list.texts[2].outline, 2);
    EXPECT_NE(list.commands[0].key, list.commands[1].key);
}

TEST_F(DrawListTest, ShapesLandWhereTheClipIsOnTheStage) {
    scene->root()->child("hidden")->setVisible(false);
    render::DrawListBuilder builder(0);  // no fringe: the corners are the square's own
    render::DrawList list = build(builder);
    Rect box;
    for (const auto& v : list.vertices) box.include(base::Vec2{v.x, v.y});
    EXPECT_EQ(box, Rect::fromXYWH(200, 100, 20, 20));  // (100, 50) and 10 units, at 2 px a unit
}

TEST_F(DrawListTest, TheFringeFadesOutsideTheShapeAndMeshesAreReused) {
    scene->root()->child("hidden")->setVisible(false);
    render::DrawListBuilder builder(1.0);
    render::DrawList first = build(builder);
    std::size_t meshes = builder.cachedMeshes();
    render::DrawList second = build(builder);
    EXPECT_EQ(builder.cachedMeshes(), meshes);
    EXPECT_EQ(first.vertices.size(), second.vertices.size());
    bool clear = false, solid = false;
    for (const auto& v : first.vertices) {
        clear |= v.a == 0;
        solid |= v.a > 0;
        // Half a pixel in, half a pixel out: nothing reaches further than that.
        EXPECT_GE(v.x, 200 - 0.5 - 1e-4);
    }
    EXPECT_TRUE(clear && solid);
}

// A builder that kept the last frame's placements draws exactly what a fresh one draws,
// whatever changed in between: a move reuses them, a turn or a fade makes new ones.
TEST_F(DrawListTest, KeptPlacementsDrawWhatAFreshBuilderDraws) {
    render::DrawListBuilder kept;
    build(kept);
    clip::Clip& card = *scene->root()->child("faded");
    const std::function<void()> changes[] = {
        [&] { card.setPosition(130.25, 71.5); },
        [&] { card.setRotation(33); },
        [&] { card.setScale(1.5, 0.75); },
        [&] { scene->root()->child("hidden")->setVisible(false); },
    };
    for (const auto& change : changes) {
        change();
        render::DrawList again = build(kept);
        render::DrawListBuilder fresh;
        render::DrawList expected = build(fresh);
        ASSERT_EQ(again.vertices.size(), expected.vertices.size());
        for (std::size_t i = 0; i < again.vertices.size(); ++i) {
            EXPECT_EQ(again.vertices[i].x, expected.vertices[i].x);
            EXPECT_EQ(again.vertices[i].y, expected.vertices[i].y);
            EXPECT_EQ(again.vertices[i].a, expected.vertices[i].a);
        }
        EXPECT_EQ(again.indices, expected.indices);
        ASSERT_EQ(again.commands.size(), expected.commands.size());
        for (std::size_t i = 0; i < again.commands.size(); ++i)
            EXPECT_EQ(again.commands[i].key, expected.commands[i].key);
    }
    // Moving alone makes no new placement.
    const std::uint64_t made = kept.placementsBuilt();
    card.setPosition(10, 20);
    build(kept);
    EXPECT_EQ(kept.placementsBuilt(), made);
    card.setRotation(34);
    build(kept);
    EXPECT_GT(kept.placementsBuilt(), made);
}

// A list kept from frame to frame: after each change the builder lists again the clips
// it touched (and those above them), gives the rest as they were, and the list draws
// what a fresh one draws.
TEST(KeptDrawList, ListsAgainOnlyWhatChangedAndDrawsWhatAFreshListDraws) {
    clip::Library library;
    clip::ClipDef label{.id = "Label",
                        .layers = {clip::Layer{.shapes = {text("{stage} of {pages}")}}}};
    clip::ClipDef card{.id = "Card",
                       .layers = {clip::Layer{.shapes = {square(0, 0, 10, Color{255, 0, 0, 255})}},
                                  clip::Layer{.name = "label", .clipDef = "Label"}}};
    clip::Layer faded{.name = "faded", .to = 3, .clipDef = "Card", .props = {{"stage", "7"}}};
    faded.keys = {clip::Keyframe{.frame = 1, .transform = {.x = 100, .y = 50}, .alpha = 0.5},
                  clip::Keyframe{.frame = 2, .transform = {.x = 100, .y = 50}, .alpha = 1}};
    clip::Layer other{.name = "other", .to = 3, .clipDef = "Card"};
    clip::Layer extra{.name = "extra", .from = 3, .to = 3, .clipDef = "Card"};
    clip::ClipDef root{
        .id = "Root",
        .frameCount = 3,
        .layers = {clip::Layer{.to = 3, .shapes = {square(5, 5, 50, Color{0, 0, 255, 90})}}, faded,
                   other, extra},
        .props = {{"pages", "2"}}};
    for (auto* def : {&label, &card, &root}) library.add(*def);
    clip::Scene scene(library, [](clip::Clip&) { return nullptr; });
    scene.createRoot("Root");
    clip::Clip& top = *scene.root();
    top.stop();
    base::Affine toPixels{2, 0, 0, 2, 0, 0};

    struct Step {
        const char* change;
        std::function<void()> make;
        std::uint64_t listed;  // clips listed again
    };
    const Step steps[] = {
        {"nothing", [] {}, 0},
        {"a child moved under an unchanged parent",
         [&] { top.child("faded")->child("label")->setPosition(3, 4); }, 3},
        {"a clip moved, with its child", [&] { top.child("faded")->setPosition(120.5, 60.25); }, 3},
        {"a clip turned", [&] { top.child("other")->setRotation(30); }, 3},
        {"a clip hidden", [&] { top.child("other")->setVisible(false); }, 1},
        {"shown again, its child as it was", [&] { top.child("other")->setVisible(true); }, 2},
        {"a prop a text further down reads", [&] { top.setProp("pages", "3"); }, 5},
        {"an alpha from the timeline", [&] { top.gotoAndStop(2); }, 3},
        {"a child added", [&] { top.gotoAndStop(3); }, 3},
        {"a child removed, the alpha back", [&] { top.gotoAndStop(1); }, 3},
        {"the window's scale", [&] { toPixels = base::Affine{1.5, 0, 0, 1.5, 0, 0}; }, 5},
    };
    render::DrawListBuilder keeper;
    render::DrawList kept;
    keeper.build(top, toPixels, kept);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        const std::uint64_t before = keeper.clipsListed();
        step.make();
        keeper.build(top, toPixels, kept);
        EXPECT_EQ(keeper.clipsListed() - before, step.listed);
        render::DrawListBuilder fresh;
        render::DrawList want;
        fresh.build(top, toPixels, want);
        EXPECT_EQ(test::differenceOf(kept, want), "");
    }
    // A list cleared, or one the builder did not build last, is built afresh.
    auto drawsAsFresh = [&](const render::DrawList& list) {
        render::DrawListBuilder fresh;
        render::DrawList want;
        fresh.build(top, toPixels, want);
        return test::differenceOf(list, want);
    };
    kept.clear();
    keeper.build(top, toPixels, kept);
    EXPECT_EQ(drawsAsFresh(kept), "");
    render::DrawList another;
    keeper.build(top, toPixels, another);
    EXPECT_EQ(drawsAsFresh(another), "");
    top.child("faded")->setPosition(7, 8);
    keeper.build(top, toPixels, kept);
    EXPECT_EQ(drawsAsFresh(kept), "");
    // Clips inside one given whole for long are forgotten; a change in them then draws anew.
    for (int i = 0; i < 700; ++i) keeper.build(top, toPixels, kept);
    top.child("faded")->child("label")->setPosition(1, 2);
    keeper.build(top, toPixels, kept);
    EXPECT_EQ(drawsAsFresh(kept), "");
}

// A tween that repeats places its shapes again as they were a loop ago: after its second
// time round, the builder keeps a loop's worth and places nothing anew.
TEST_F(DrawListTest, AShapeScaledInALoopIsPlacedAfreshOnlyInItsFirstLoops) {
    render::DrawListBuilder builder;
    clip::Clip& card = *scene->root()->child("faded");
    std::uint64_t madeBefore = 0;
    for (int loop = 0; loop < 3; ++loop) {
        madeBefore = builder.placementsBuilt();
        for (int step = 0; step < 12; ++step) {
            card.setScale(1 + step * 0.05, 1 - step * 0.03);
            build(builder);
        }
    }
    EXPECT_GT(madeBefore, 0u);
    EXPECT_EQ(builder.placementsBuilt(), madeBefore);  // the third loop found them all
}

// Meshes made ahead on another thread are the ones drawing would have made.
TEST_F(DrawListTest, WarmedMeshesDrawTheSame) {
    render::DrawListBuilder warmed;
    warmed.warmUp(library, 2);
    warmed.finishWarmUp();
    const std::size_t meshes = warmed.cachedMeshes();
    EXPECT_GT(meshes, 0u);
    render::DrawList a = build(warmed);
    EXPECT_EQ(warmed.cachedMeshes(), meshes);  // all found ready
    render::DrawListBuilder fresh;
    render::DrawList b = build(fresh);
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        EXPECT_EQ(a.vertices[i].x, b.vertices[i].x);
        EXPECT_EQ(a.vertices[i].y, b.vertices[i].y);
    }
}

// A game that ends during its warm-up stops it before the library goes (the builder
// outlives the content): nothing reads the library afterwards (ASan would tell).
TEST(DrawListWarmUp, StoppedBeforeItsLibraryGoes) {
    render::DrawListBuilder builder;
    {
        auto library = std::make_unique<clip::Library>();
        clip::ClipDef many{.id = "Many", .layers = {clip::Layer{}}};
        for (int i = 0; i < 20000; ++i)
            many.layers[0].shapes.push_back(square(i % 600, i / 600, 9.5, Color{1, 2, 3, 255}));
        library->add(many);
        builder.warmUp(*library, 3);
        builder.stopWarmUp();
    }
    EXPECT_EQ(builder.cachedMeshes(), 0u);  // stopped, and its meshes not taken
    builder.stopWarmUp();                   // harmless with none under way
    builder.finishWarmUp();
}

TEST(FillPlaceholders, BracesWithoutAKeyStayAsWritten) {
    clip::Library library;
    library.add(clip::ClipDef{.id = "R", .props = {{"n", "3"}}});
    clip::Scene scene(library, [](clip::Clip&) { return nullptr; });
    scene.createRoot("R");
    const clip::Clip& root = *scene.root();
    EXPECT_EQ(render::fillPlaceholders("{n}{n} {", root), "33 {");
    EXPECT_EQ(render::fillPlaceholders("a}b{n", root), "a}b{n");
    EXPECT_EQ(render::fillPlaceholders("", root), "");
}

}  // namespace
