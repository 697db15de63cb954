// SPDX-License-Identifier: MIT
// `linemove` (the stars and the goal) never moves by its own frames: a pause stops the
// course's frames but not linemove's, so anything keyed there would slide off the piece it
// was meant to ride. Whatever moves with a piece is carried by the course's own keys.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "content/loader.hpp"
#include "game/controllers.hpp"

namespace {

const content::LoadResult& gameContent() {
    static const auto loaded =
        content::loadDirectories({MIRUDAN_CONTENT_DIR}, game::checkControllers);
    return loaded;
}

/// The first layer under `def` that moves over the frames, as "clip/layer at frame N";
/// empty when nothing does. linemove's own children (the stars, the goal) must keep their
/// whole placement; deeper down, a look may pulse or wobble in place but not travel.
std::string firstMovingLayer(const clip::Library& lib, const clip::ClipDef& def, int depth = 0) {
    if (depth > 16) return def.id + " (nested too deep)";
    for (const auto& layer : def.layers) {
        for (const auto& k : layer.keys) {
            const auto& a = layer.keys.front().transform;
            const auto& b = k.transform;
            const bool travels = a.x != b.x || a.y != b.y;
            if (travels || (depth == 0 && !(a == b)))
                return def.id + "/" + layer.name + " at frame " + std::to_string(k.frame);
        }
        if (!layer.isInstance()) continue;
        const auto* child = lib.find(layer.clipDef);
        if (child == nullptr) return def.id + "/" + layer.name + " (no clip " + layer.clipDef + ")";
        if (auto inner = firstMovingLayer(lib, *child, depth + 1); !inner.empty()) return inner;
    }
    return {};
}

TEST(LineMove, NeverMovesByItsOwnFrames) {
    ASSERT_TRUE(gameContent().ok()) << "the game's content does not load";
    const auto& lib = gameContent().content->library;
    for (int n = 1; n <= 40; ++n) {
        char id[32];
        std::snprintf(id, sizeof id, "S%02d_LineMove", n);
        const auto* def = lib.find(id);
        ASSERT_NE(def, nullptr) << id;
        EXPECT_EQ(def->frameCount, 1) << "stage " << n << ": " << id << " plays its own frames";
        const auto moving = firstMovingLayer(lib, *def);
        EXPECT_TRUE(moving.empty())
            << "stage " << n << ": " << moving << " moves by linemove's frames";
    }
}

// The check itself: a star keyed to slide inside linemove is caught, one placed still is not.
TEST(LineMove, CheckFindsASlidingStar) {
    auto keyed = [](double x2) {
        clip::Layer star;
        star.name = "app1";
        star.to = 10;
        star.keys = {{1, {100, 200}}, {10, {x2, 200}}};
        return star;
    };
    clip::Library lib;
    lib.add({.id = "Sliding", .frameCount = 10, .layers = {keyed(140)}});
    lib.add({.id = "Still", .frameCount = 10, .layers = {keyed(100)}});
    EXPECT_EQ(firstMovingLayer(lib, *lib.find("Sliding")), "Sliding/app1 at frame 10");
    EXPECT_EQ(firstMovingLayer(lib, *lib.find("Still")), "");
}

}  // namespace
