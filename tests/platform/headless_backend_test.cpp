// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/headless/backend.hpp"

namespace {

using platform::headless::Backend;

TEST(HeadlessBackend, SameSeedSameNumbersInUnitRange) {
    Backend a(platform::headless::BackendDef{.seed = 7});
    Backend b(platform::headless::BackendDef{.seed = 7});
    for (int i = 0; i < 1000; ++i) {
        double x = a.services().random.next();
        ASSERT_EQ(x, b.services().random.next());
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
    }
    // Pinned, so a change of generator or conversion shows up as a changed trace here first.
    Backend c;
    EXPECT_EQ(c.services().random.next(), 0x1.122deafddb434p-3);
}

// Each effect the game can cause, and the one line it must leave, byte for byte.
TEST(HeadlessBackend, EveryEffectLeavesItsLine) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::function<void(platform::Services&)> effect;
        const char* line;
    };
    const Case cases[] = {
        {[](auto& s) { s.audio.play("Bgm", 0.5, 10); },
         R"({"t":3,"ev":"play","id":1,"sound":"Bgm","offset":0.5,"loops":10})"},
        {[](auto& s) { s.audio.stop(1); }, R"({"t":3,"ev":"stop","id":1})"},
        {[](auto& s) { s.audio.stop(1); }, R"({"t":3,"ev":"stop","id":1,"stale":true})"},
        {[](auto& s) { s.audio.setMasterVolume(0.4); }, R"({"t":3,"ev":"volume","value":0.4})"},
        {[](auto& s) { s.audio.setAmbientMode(); },
         R"({"t":3,"ev":"audio-mode","mode":"ambient"})"},
        {[](auto& s) { s.web.create(); }, R"({"t":3,"ev":"web-create","view":1})"},
        {[](auto& s) { s.web.attach(1); }, R"({"t":3,"ev":"web-attach","view":1})"},
        {[](auto& s) {
             s.web.setViewport(1, platform::Viewport{20, 220.5, 600, 360});
         },
         R"({"t":3,"ev":"web-viewport","view":1,"viewport":{"x":20,"y":220.5,"width":600,"height":360}})"},
        {[](auto& s) { s.web.setViewport(1, std::nullopt); },
         R"({"t":3,"ev":"web-viewport","view":1,"viewport":null})"},
        {[](auto& s) { s.web.load(1, "https://h/ad?1"); },
         R"({"t":3,"ev":"web-load","view":1,"url":"https://h/ad?1"})"},
        {[](auto& s) { s.web.reload(1); }, R"({"t":3,"ev":"web-reload","view":1})"},
        {[](auto& s) { s.web.dispose(1); }, R"({"t":3,"ev":"web-dispose","view":1})"},
        {[](auto& s) { s.web.reload(1); }, R"({"t":3,"ev":"web-reload","view":1,"stale":true})"},
        {[](auto& s) { s.links.open("line://msg/text/?\"１\"\n", std::nullopt); },
         R"({"t":3,"ev":"link","url":"line://msg/text/?\"１\"\n","target":null})"},
        {[](auto& s) { s.links.open("https://h/p", "_self"); },
         R"({"t":3,"ev":"link","url":"https://h/p","target":"_self"})"},
        {[](auto& s) { s.storage.open("app").set("stage1", std::int32_t{1}); },
         R"({"t":3,"ev":"write","record":"app","key":"stage1","type":"int","value":1})"},
        {[](auto& s) { s.storage.open("app").set("pad", 0.1 + 0.2); },
         R"({"t":3,"ev":"write","record":"app","key":"pad","type":"real","value":0.30000000000000004})"},
        {[=](auto& s) { s.storage.open("app").set("ct", nan); },
         R"({"t":3,"ev":"write","record":"app","key":"ct","type":"real","value":"NaN"})"},
        {[](auto& s) { s.storage.open("app").set("soundd", true); },
         R"({"t":3,"ev":"write","record":"app","key":"soundd","type":"bool","value":true})"},
        {[](auto& s) { s.storage.open("app").flush(); }, R"({"t":3,"ev":"flush","record":"app"})"},
        {[](auto& s) { s.app.quit(); }, R"({"t":3,"ev":"quit"})"},
    };
    Backend backend;
    backend.trace().setTick(3);
    for (const auto& c : cases) {
        auto before = backend.trace().lines().size();
        c.effect(backend.services());
        ASSERT_EQ(backend.trace().lines().size(), before + 1) << c.line;
        EXPECT_EQ(backend.trace().lines().back(), c.line);
    }
    EXPECT_TRUE(backend.quitRequested());
    EXPECT_EQ(backend.record("app").flushCount(), 1);
    EXPECT_EQ(backend.masterVolume(), 0.4);
    EXPECT_TRUE(backend.ambientMode());
    ASSERT_EQ(backend.links().size(), 2u);
    EXPECT_EQ(backend.links()[1].target, "_self");
    const auto& view = backend.webViews().at(1);
    EXPECT_TRUE(view.disposed);
    EXPECT_EQ(view.reloads, 1) << "a reload of a disposed view counts for nothing";
}

TEST(HeadlessBackend, ALocationChangeNavigatesUnlessTheGameCancelsIt) {
    Backend backend;
    auto& web = backend.services().web;
    auto id = web.create();
    web.load(id, "https://h/ad.html");
    bool cancel = false;
    auto sub = backend.events().webLocationChanging.add([&](platform::LocationChange& change) {
        EXPECT_EQ(change.view, id);
        if (cancel) change.cancel();
    });
    EXPECT_EQ(backend.webLocationChange(id, "https://other/"), false);
    EXPECT_EQ(backend.webViews().at(id).url, "https://other/");
    cancel = true;
    EXPECT_EQ(backend.webLocationChange(id, "market://x"), true);
    EXPECT_EQ(backend.webViews().at(id).url, "https://other/");
    EXPECT_EQ(backend.trace().lines().back(),
              R"({"t":0,"ev":"web-location","view":1,"url":"market://x","cancelled":true})");
    // Not cancelled, a change goes on only to a web page, as in a real engine.
    cancel = false;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x",
                            "intent://x#Intent;end", "https:///etc/passwd", "https://a b/"}) {
        EXPECT_EQ(backend.webLocationChange(id, url), false) << url;
        EXPECT_EQ(backend.webViews().at(id).url, "https://other/") << url;
        EXPECT_NE(backend.trace().lines().back().find(R"("blocked":true)"), std::string::npos)
            << url;
    }
    web.dispose(id);
    EXPECT_EQ(backend.webLocationChange(id, "https://x/"), std::nullopt)
        << "a disposed view gets no more events";
    EXPECT_FALSE(backend.webLoadComplete(id));
}

TEST(HeadlessBackend, TheBackKeyReportsWhetherItsDefaultWasCancelled) {
    Backend backend;
    auto sub = backend.events().keyDown.add([](platform::KeyEvent& e) {
        if (e.key == platform::Key::Back) e.cancelDefault();
    });
    EXPECT_TRUE(backend.keyDown(platform::Key::Back, 4));
    EXPECT_FALSE(backend.keyDown(platform::Key::Other, 82));
    EXPECT_EQ(backend.trace().lines().front(),
              R"({"t":0,"ev":"key","key":"back","code":4,"cancelled":true})");
}

TEST(HeadlessBackend, TheWallClockIsTheStartEpochPlusTruncatedGameTime) {
    Backend backend;
    double now = 0;
    backend.setGameTime([&] { return now; });
    auto& clock = backend.services().clock;
    EXPECT_EQ(clock.epochMs(), platform::headless::kDefaultEpochMs);
    now = 1016.9;
    EXPECT_EQ(clock.epochMs(), platform::headless::kDefaultEpochMs + 1016);
    backend.setStartEpochMs(5);
    EXPECT_EQ(clock.epochMs(), 1021);
}

}  // namespace

namespace {

TEST(HeadlessBackend, ARelaunchKeepsTheRecordAndDropsTheLastLaunchsState) {
    Backend backend;
    auto& s = backend.services();
    s.storage.open("app").set("best", std::int32_t{4});
    s.audio.play("Bgm", 0, 10);
    auto view = s.web.create();
    s.app.quit();
    backend.relaunch();
    EXPECT_FALSE(backend.quitRequested());
    EXPECT_TRUE(backend.playbacks().empty());
    EXPECT_TRUE(backend.openWebViews().empty());
    EXPECT_EQ(s.storage.open("app").get("best"), platform::Value{std::int32_t{4}});
    EXPECT_GT(s.web.create(), view) << "ids are never reused";
    EXPECT_EQ(backend.trace().lines().end()[-2], R"({"t":0,"ev":"relaunch"})");
}

}  // namespace
