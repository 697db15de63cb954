// SPDX-License-Identifier: MIT
// The SDL backend's one translation of SDL events into the game's: the pointer on the stage,
// the back key, focus as activation, and what the loop is asked to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "clip/scene.hpp"
#include "sdl_backend.hpp"

namespace {

class SdlEvents : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        folder = std::filesystem::temp_directory_path() / "mirudan-sdl-events";
        backend = std::make_unique<platform::sdl::Backend>(
            platform::sdl::BackendDef{.saveFolder = folder, .audio = false});
        scene = std::make_unique<clip::Scene>(library, nullptr);
        subs.push_back(scene->onStagePress([this](const clip::PointerEvent& e) {
            log.push_back("press " + std::to_string(int(e.stage.x)) + "," +
                          std::to_string(int(e.stage.y)));
        }));
        subs.push_back(scene->onStageRelease([this](const clip::PointerEvent& e) {
            log.push_back("release " + std::to_string(int(e.stage.x)) + "," +
                          std::to_string(int(e.stage.y)));
        }));
        auto& ev = backend->events();
        subs.push_back(ev.activate.add([this] { log.push_back("activate"); }));
        subs.push_back(ev.deactivate.add([this] { log.push_back("deactivate"); }));
        subs.push_back(ev.keyDown.add([this](platform::KeyEvent& k) {
            log.push_back(k.key == platform::Key::Back ? "key back" : "key other");
        }));
    }
    void TearDown() override {
        subs.clear();
        scene.reset();
        backend.reset();
        SDL_Quit();
        std::filesystem::remove_all(folder);
    }

    static SDL_Event button(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }
    static SDL_Event key(SDL_Keycode sym, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }

    clip::Library library;
    std::filesystem::path folder;
    std::unique_ptr<platform::sdl::Backend> backend;
    std::unique_ptr<clip::Scene> scene;
    std::vector<base::Subscription> subs;
    std::vector<std::string> log;
};

// Without a window the drawable is the stage itself: window points are stage units.
TEST_F(SdlEvents, ThePointerPressesOnTheStageAndReleasesClampedToIt) {
    backend->processEvent(button(SDL_MOUSEBUTTONDOWN, -5, 100), *scene);  // in a bar: missed
    backend->processEvent(button(SDL_MOUSEBUTTONUP, -5, 100), *scene);    // no press to end
    backend->processEvent(button(SDL_MOUSEBUTTONDOWN, 100, 200), *scene);
    backend->processEvent(button(SDL_MOUSEBUTTONDOWN, 120, 220), *scene);  // already down
    backend->processEvent(button(SDL_MOUSEBUTTONUP, 700, 1000), *scene);
    EXPECT_EQ(log, (std::vector<std::string>{"press 100,200", "release 640,960"}));
}

TEST_F(SdlEvents, KeysFocusAndQuitTranslateOnce) {
    auto none = backend->processEvent(key(SDLK_ESCAPE), *scene);
    backend->processEvent(key(SDLK_ESCAPE, true), *scene);  // a repeat is dropped
    backend->processEvent(key(SDLK_a), *scene);
    backend->processEvent(window(SDL_WINDOWEVENT_FOCUS_LOST), *scene);
    backend->processEvent(window(SDL_WINDOWEVENT_MINIMIZED), *scene);  // already inactive
    auto restored = backend->processEvent(window(SDL_WINDOWEVENT_RESTORED), *scene);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    auto closed = backend->processEvent(quit, *scene);
    EXPECT_EQ(log, (std::vector<std::string>{"key back", "key other", "deactivate", "activate"}));
    EXPECT_FALSE(none.quit || none.redraw);
    EXPECT_TRUE(restored.redraw && restored.fullRedraw);
    EXPECT_TRUE(closed.quit);
}

// Web views that start after the first frame: the game's first use of them waits for
// them, once, and then reaches them; before anything asks, nothing starts.
TEST_F(SdlEvents, WebViewsOnTheirWayAreWaitedForAtTheirFirstUse) {
    struct Views : platform::WebViews {
        std::vector<std::string>& log;
        explicit Views(std::vector<std::string>& l) : log(l) {}
        bool available() override { return true; }
        platform::ViewId create() override {
            log.push_back("create");
            return 7;
        }
        void attach(platform::ViewId) override {}
        void setViewport(platform::ViewId, std::optional<platform::Viewport>) override {}
        void load(platform::ViewId, const std::string& url) override { log.push_back(url); }
        void reload(platform::ViewId) override {}
        void dispose(platform::ViewId) override {}
    } views(log);
    auto& web = backend->services().web;
    EXPECT_FALSE(web.available());  // none set, none on the way
    backend->setWebViewsPending([&] {
        log.push_back("started");
        backend->setWebViews(&views);
    });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(web.create(), 7u);
    web.load(7, "https://example.com/");
    EXPECT_TRUE(web.available());
    EXPECT_EQ(log, (std::vector<std::string>{"started", "create", "https://example.com/"}));

    // An engine that does not start: the game goes on without views, asking once.
    int asked = 0;
    backend->setWebViews(nullptr);
    backend->setWebViewsPending([&] { ++asked; });
    EXPECT_FALSE(web.available());
    EXPECT_FALSE(web.available());
    EXPECT_EQ(asked, 1);
}

}  // namespace
