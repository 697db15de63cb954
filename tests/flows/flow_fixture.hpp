// SPDX-License-Identifier: MIT
#pragma once

// The whole game on the headless backend with the real content and the fixture stages
// over it (stage 1 a plain run, stage 2 off the course from the start, stage 4 a spinner
// that reaches the standing box, stage 5 a goal near the start), for tests that walk the
// app's screens. Every test ends by checking that no
// web view outlived the screen, window or dialog that opened it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/loader.hpp"
#include "game/app/app_root.hpp"
#include "game/controllers.hpp"
#include "main/runner/session.hpp"

namespace flowtest {

inline const content::Content& gameContent() {
    static const content::Content loaded = [] {
        auto result =
            content::loadDirectories({MIRUDAN_CONTENT_DIR, MIRUDAN_TEST_DIR "/fixtures/stages",
                                      MIRUDAN_TEST_DIR "/fixtures/flows"},
                                     game::checkControllers);
        if (!result.ok()) {
            for (const auto& e : result.errors) std::cerr << e.format() << "\n";
            std::abort();
        }
        return *result.content;
    }();
    return loaded;
}

inline constexpr const char* kHost = "mirudan.example.com";

class Flow : public ::testing::Test {
protected:
    platform::headless::Backend backend;
    std::unique_ptr<runner::Session> session;

    void SetUp() override {
        const auto& c = gameContent();
        session = std::make_unique<runner::Session>(
            c.library, backend,
            runner::SessionDef{.frameRate = static_cast<double>(c.settings.frameRate),
                               .stageWidth = c.settings.stageWidth,
                               .stageHeight = c.settings.stageHeight,
                               .settings = {.siteHost = kHost, .appId = MIRUDAN_APP_ID}});
    }

    void TearDown() override {
        // No refresh timer outlives its banner: well past a refresh, no web view call
        // may reach a view that has gone.
        if (session->started() && !session->quitRequested()) {
            auto at = mark();
            session->advanceMs(47000);
            for (const auto& line : lines("web-reload", at)) {
                EXPECT_EQ(line.find("\"stale\""), std::string::npos) << line;
            }
        }
        for (const auto& leak : session->leaks()) {
            ADD_FAILURE() << "view " << leak.view << " opened under '" << leak.openedUnder
                          << "' still open under '" << leak.now << "' (" << leak.why << ")";
        }
    }

    /// Starts the game and plays the boot clip into the title.
    void boot() {
        session->start();
        ASSERT_TRUE(session->runUntilLabel("title", 60)) << "never reached the title";
        session->advanceTicks(2);  // the title's frame 2 sets it up
    }
    void click(const std::string& path) {
        auto error = session->clickClip(path);
        ASSERT_FALSE(error) << path << ": " << *error;
    }
    /// Boot, close the launch window.
    void toTitle() {
        boot();
        click("cm/cmwind_btn");
    }
    game::AppRoot& root() { return *session->root(); }

    /// On a game screen's waiting frame: the release that starts the run.
    void startRun() {
        session->pointerDown(100, 900);
        session->pointerUp(100, 900);
        session->advanceTicks(1);
    }
    /// Starts the run and drags the box off the course; waits for the failed screen.
    void failRun() {
        startRun();
        session->pointerDown(320, 700);
        session->pointerMove(20, 700);
        ASSERT_TRUE(session->runUntilLabel("failed", 120)) << "the run did not fail";
        session->pointerUp(20, 700);
    }
    /// Starts the run and drags the box straight up the course to the goal (through the
    /// stars of stage 1 when `x` is 320); waits for the result screen.
    void clearRun(double x = 320) {
        startRun();
        session->pointerDown(320, 700);
        for (double y = 700; y >= 200; y -= 5) {
            session->pointerMove(x, y);
            session->advanceTicks(1);
        }
        ASSERT_TRUE(session->runUntilLabel("result", 120)) << "the run did not clear";
        session->pointerUp(x, 200);
    }
    /// Unlocks stages 1 to `upTo` in the record.
    void unlockUpTo(int upTo) {
        for (int n = 1; n < upTo; ++n) record().set("stage" + std::to_string(n), std::int32_t{1});
    }
    /// From the title (launch window closed) to the game screen of stage N.
    void playFromTitle(int stage) {
        click("title/startBtn");
        if (stage > 20) click("colection/rightBtn");
        click((stage > 20 ? "colection2/stage" : "colection/stage") + std::to_string(stage));
    }
    platform::headless::HeadlessRecord& record() { return backend.record(MIRUDAN_APP_ID); }

    /// Trace lines from `from` on whose event is `ev`.
    std::vector<std::string> lines(const std::string& ev, std::size_t from = 0) {
        std::vector<std::string> out;
        const auto& all = backend.trace().lines();
        std::string needle = "\"ev\":\"" + ev + "\"";
        for (std::size_t i = from; i < all.size(); ++i) {
            if (all[i].find(needle) != std::string::npos) out.push_back(all[i]);
        }
        return out;
    }
    std::size_t mark() { return backend.trace().lines().size(); }

    /// The trace from `from` on as short words, for order checks: "nav colection",
    /// "play ClickSE", "write soundd true", "flush", "volume 0.4", "link <url> _self",
    /// "web-load <page>", "web-dispose", "reload", "quit", "key back cancelled".
    std::vector<std::string> effects(std::size_t from = 0) {
        std::vector<std::string> out;
        const auto& all = backend.trace().lines();
        for (std::size_t i = from; i < all.size(); ++i) {
            auto j = nlohmann::json::parse(all[i]);
            std::string ev = j["ev"];
            if (ev == "nav") {
                out.push_back("nav " + j["label"].get<std::string>());
            } else if (ev == "play") {
                out.push_back("play " + j["sound"].get<std::string>());
            } else if (ev == "write") {
                out.push_back("write " + j["key"].get<std::string>() + " " + j["value"].dump());
            } else if (ev == "flush" || ev == "quit") {
                out.push_back(ev);
            } else if (ev == "volume") {
                out.push_back("volume " + j["value"].dump());
            } else if (ev == "link") {
                out.push_back("link " + j["url"].get<std::string>() + " " +
                              (j["target"].is_null() ? "null" : j["target"].get<std::string>()));
            } else if (ev == "web-load") {
                std::string url = j["url"];
                auto page = url.substr(url.rfind('/') + 1);
                out.push_back("web-load " + page.substr(0, page.find('?')));
            } else if (ev == "web-dispose") {
                out.push_back("web-dispose");
            } else if (ev == "web-reload") {
                out.push_back("reload");
            } else if (ev == "key") {
                out.push_back("key " + j["key"].get<std::string>() +
                              (j["cancelled"].get<bool>() ? " cancelled" : ""));
            }
        }
        return out;
    }
    /// Open views' pages ("ad.html", "cm1.html", ...), oldest first.
    std::vector<std::string> openPages() {
        std::vector<std::string> out;
        for (const auto* v : backend.openWebViews()) {
            auto page = v->url.substr(v->url.rfind('/') + 1);
            out.push_back(page.substr(0, page.find('?')));
        }
        return out;
    }
    clip::Clip* clipAt(const std::string& path) { return session->scene().root()->find(path); }
    int frameOf(const std::string& path) {
        auto* c = clipAt(path);
        return c ? c->currentFrame() : -1;
    }
    void key(platform::Key k = platform::Key::Back) { session->key(k); }
    /// Open views, as (url, viewport) text for messages.
    std::vector<const platform::headless::WebView*> openViews() const {
        return backend.openWebViews();
    }
};

}  // namespace flowtest
