// SPDX-License-Identifier: MIT
// The scream clip on a bare root: it screams 11 ticks after creation, or never.
#include <gtest/gtest.h>

#include <string>

#include "game/game.hpp"
#include "platform/headless/backend.hpp"

namespace {

clip::Library screamLibrary() {
    clip::Library lib;
    clip::ClipDef scream;
    scream.id = "Scream";
    scream.controller = "ScreamClip";
    scream.frameCount = 14;
    lib.add(scream);
    clip::ClipDef root;
    root.id = "AppRoot";
    root.frameCount = 2;
    clip::Layer layer;
    layer.name = "scream";
    layer.clipDef = "Scream";
    layer.from = 1;
    layer.to = 1;
    root.layers.push_back(layer);
    lib.add(root);
    return lib;
}

int screams(platform::headless::Backend& backend) {
    int n = 0;
    for (const auto& line : backend.trace().lines()) {
        n += line.find(R"("ev":"play")") != std::string::npos &&
             line.find(R"("sound":"Scream")") != std::string::npos;
    }
    return n;
}

TEST(ScreamClip, ScreamsOnItsTwelfthFrameOrNotAtAll) {
    struct Case {
        int removeAfterTicks;  // 0: never removed
        int screams;
    } cases[] = {{0, 1}, {10, 0}, {11, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removeAfterTicks);
        clip::Library lib = screamLibrary();
        platform::headless::Backend backend;
        game::Game game(lib, backend.services());
        game.start();
        auto& root = *game.scene().root();
        root.stop();
        for (int tick = 1; tick <= 20; ++tick) {
            game.scene().tick();
            if (tick == 10 && c.removeAfterTicks == 0) {
                EXPECT_EQ(screams(backend), 0);
            }
            if (tick == c.removeAfterTicks) root.gotoAndStop(2);
        }
        EXPECT_EQ(screams(backend), c.screams);
        if (c.removeAfterTicks == 0) {
            EXPECT_EQ(root.child("scream")->currentFrame(), 12);
        }
    }
}

}  // namespace
