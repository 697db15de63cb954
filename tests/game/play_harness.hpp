// SPDX-License-Identifier: MIT
#pragma once

// A headless game on the real content with the fixture courses, put straight onto a
// stage, for the play tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clip/scene.hpp"
#include "content/loader.hpp"
#include "game/app/app_root.hpp"
#include "game/play/cardboard_box.hpp"
#include "game/play/game_screen.hpp"
#include "main/runner/session.hpp"
#include "platform/headless/backend.hpp"

namespace playtest {

/// The real content with tests/fixtures/stages on top; loaded once.
inline const content::Content& fixtureContent() {
    static const content::Content loaded = [] {
        auto result =
            content::loadDirectories({MIRUDAN_CONTENT_DIR, MIRUDAN_TEST_DIR "/fixtures/stages"});
        for (const auto& e : result.errors) ADD_FAILURE() << e.format();
        if (!result.content) std::abort();
        return *result.content;
    }();
    return loaded;
}

class PlayTest : public ::testing::Test {
public:
    void SetUp() override {
        const auto& c = fixtureContent();
        runner::SessionDef def;
        def.frameRate = c.settings.frameRate;
        def.stageWidth = c.settings.stageWidth;
        def.stageHeight = c.settings.stageHeight;
        session = std::make_unique<runner::Session>(c.library, backend, def);
        session->start();
        ASSERT_TRUE(session->runUntilLabel("title", 600));
    }

    clip::Scene& scene() { return session->scene(); }
    game::AppRoot& root() { return *session->root(); }
    double tickMs() const { return 1000.0 / session->def().frameRate; }

    /// Goes to "game" + N (as a stage button would) and checks the screen is waiting.
    /// A new screen every time: from the same label, by way of the stage select page.
    void enter(int stage) {
        if (label() == game::AppRoot::gameLabel(stage)) {
            root().gotoLabel("colection");
            scene().endOfEvent();
        }
        ASSERT_TRUE(root().gotoLabel(game::AppRoot::gameLabel(stage)));
        scene().endOfEvent();
        ASSERT_NE(screenOrNull(), nullptr);
    }
    /// Enters stage N and taps once to start the run, far from anything.
    void startRun(int stage) {
        enter(stage);
        tap(40, 940);
        ASSERT_EQ(screen().clip().currentFrame(), 2);
    }
    void tap(double x, double y) {
        session->pointerDown(x, y);
        session->pointerUp(x, y);
    }

    /// Presses at (fx, fy); the box then keeps its offset from that finger.
    void grab(double fx, double fy) {
        finger = {fx, fy};
        session->pointerDown(fx, fy);
    }
    /// Moves the held finger so that the box goes straight to (x, y), `step` units a
    /// tick, then runs one more tick.
    void dragBoxTo(double x, double y, double step = 4) {
        const base::Vec2 offset{boxClip().x() - finger.x, boxClip().y() - finger.y};
        const base::Vec2 target{x - offset.x, y - offset.y};
        for (;;) {
            const base::Vec2 d = target - finger;
            const double len = base::length(d);
            if (len < 1e-9) break;
            finger = finger + d * std::min(1.0, step / len);
            session->pointerMove(finger.x, finger.y);
            session->advanceTicks(1);
        }
        session->advanceTicks(1);
    }

    game::GameScreen* screenOrNull() {
        auto label = session->root()->clip().currentLabel().value_or("");
        auto* c = session->root()->clip().child(label);
        return c ? c->controllerAs<game::GameScreen>() : nullptr;
    }
    game::GameScreen& screen() { return *screenOrNull(); }
    clip::Clip& boxClip() { return *screen().dBox.clip(); }
    game::CardboardBox& box() { return *screen().dBox.get(); }
    clip::Clip& boxHit() { return *boxClip().child("hitMc"); }

    /// Trace lines from `from` on whose "ev" is one of `kinds`, without the tick stamp.
    std::vector<std::string> events(std::size_t from, const std::vector<std::string>& kinds) {
        std::vector<std::string> out;
        const auto& lines = backend.trace().lines();
        for (std::size_t i = from; i < lines.size(); ++i) {
            const auto& l = lines[i];
            std::string body = '{' + l.substr(l.find(',') + 1);
            for (const auto& k : kinds) {
                if (body.starts_with("{\"ev\":\"" + k + "\"")) out.push_back(body);
            }
        }
        return out;
    }
    /// Names of the sounds started from trace line `from` on, in order.
    std::vector<std::string> sounds(std::size_t from) {
        std::vector<std::string> out;
        const auto& lines = backend.trace().lines();
        for (std::size_t i = from; i < lines.size(); ++i) {
            const auto& l = lines[i];
            if (l.find("\"ev\":\"play\"") == std::string::npos) continue;
            auto at = l.find("\"sound\":\"") + 9;
            out.push_back(l.substr(at, l.find('"', at) - at));
        }
        return out;
    }
    /// Live playbacks of the music.
    int liveBgm() {
        int n = 0;
        for (const auto& [id, p] : backend.playbacks()) n += p.sound == "Bgm" ? 1 : 0;
        return n;
    }
    /// Ticks until `done` holds, at most `max` ticks; returns the ticks run, or -1.
    template <class F>
    int tickUntil(F done, int max) {
        for (int i = 1; i <= max; ++i) {
            session->advanceTicks(1);
            if (done()) return i;
        }
        return -1;
    }
    /// Ticks until a sound of that name starts; returns the ticks run, or -1.
    int tickUntilSound(const std::string& name, int max) {
        const std::size_t from = mark();
        return tickUntil(
            [&] {
                for (const auto& s : sounds(from)) {
                    if (s == name) return true;
                }
                return false;
            },
            max);
    }
    /// The label shown now ("game4", "failed", ...).
    std::string label() { return session->root()->clip().currentLabel().value_or(""); }

    [[nodiscard]] std::size_t mark() { return backend.trace().lines().size(); }

    platform::headless::Backend backend;
    std::unique_ptr<runner::Session> session;
    base::Vec2 finger;
};

}  // namespace playtest
