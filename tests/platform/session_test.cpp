// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clip/timer.hpp"
#include "main/runner/script.hpp"
#include "main/runner/session.hpp"

namespace {

using platform::headless::Backend;
using runner::Session;

// A root without a controller: labels on frames 1..3 and an "end" child whose frame
// 2 stands for the open exit dialog. The tests act through scene timers, which fire
// as events of their own inside the session's clock.
clip::Library tinyLibrary() {
    clip::Library lib;
    clip::ClipDef end;
    end.id = "End";
    end.frameCount = 2;
    lib.add(end);
    clip::ClipDef root;
    root.id = "AppRoot";
    root.frameCount = 3;
    root.labels = {{"title", 1}, {"colection", 2}, {"game1", 3}};
    clip::Layer layer;
    layer.name = "end";
    layer.clipDef = "End";
    layer.from = 1;
    layer.to = 3;
    root.layers.push_back(layer);
    lib.add(root);
    return lib;
}

struct SessionFixture : ::testing::Test {
    clip::Library library = tinyLibrary();
    Backend backend;
    Session session{library, backend, runner::SessionDef{.frameRate = 10}};
    std::vector<std::unique_ptr<clip::Timer>> timers;
    std::vector<base::Subscription> subs;

    void SetUp() override {
        session.start();
        session.scene().root()->stop();
        session.scene().root()->child("end")->stop();
    }
    // Runs `action` as its own event `ms` from now.
    void at(double ms, std::function<void()> action) {
        auto t = std::make_unique<clip::Timer>(session.scene(), ms, 1);
        subs.push_back(t->onTimer(std::move(action)));
        t->start();
        timers.push_back(std::move(t));
    }
    clip::Clip& root() { return *session.scene().root(); }
    platform::WebViews& web() { return backend.services().web; }
    std::vector<std::string> linesWith(const std::string& ev) {
        std::vector<std::string> out;
        for (const auto& l : backend.trace().lines()) {
            if (l.find("\"ev\":\"" + ev + "\"") != std::string::npos) out.push_back(l);
        }
        return out;
    }
};

TEST_F(SessionFixture, NavigationIsTracedWithTheTickAndViewsOfAGoneScreenAreLeaks) {
    platform::ViewId kept = 0, leaked = 0;
    at(250, [&] {  // tick 2 has run (200 ms); tick 3 is at 300 ms
        kept = web().create();
        leaked = web().create();
        web().dispose(kept);
        root().gotoAndStop("colection");
    });
    session.advanceTicks(5);
    EXPECT_EQ(session.label(), "colection");
    auto navs = linesWith("nav");
    ASSERT_EQ(navs.size(), 2u);
    EXPECT_EQ(navs[0], R"({"t":0,"ev":"nav","label":"title"})");
    EXPECT_EQ(navs[1], R"({"t":2,"ev":"nav","label":"colection"})");
    ASSERT_EQ(session.leaks().size(), 1u);
    EXPECT_EQ(session.leaks()[0].view, leaked);
    EXPECT_EQ(session.leaks()[0].openedUnder, "title");
    EXPECT_EQ(
        linesWith("leak").at(0),
        R"({"t":2,"ev":"leak","view":2,"opened_under":"title","label":"colection","why":"navigation"})");
}

TEST_F(SessionFixture, ViewsOpenedByTheNewScreenOrTheExitDialogAreNoLeaks) {
    platform::ViewId screens = 0, panel = 0, beneath = 0;
    at(100, [&] {
        root().gotoAndStop("colection");
        screens = web().create();  // the new screen's frame-1 actions run after the switch
    });
    at(200, [&] {
        root().child("end")->gotoAndStop(2);
        panel = web().create();  // the dialog's panel, opened as it leaves rest
    });
    at(300, [&] { beneath = web().create(); });  // the screen under the open dialog
    at(400, [&] { root().gotoAndStop("game1"); });
    session.advanceMs(450);
    EXPECT_EQ(session.label(), "game1");
    ASSERT_EQ(session.leaks().size(), 2u);
    EXPECT_EQ(session.leaks()[0].view, screens);
    EXPECT_EQ(session.leaks()[1].view, beneath) << "opened while the dialog was already open";
    // A view the new screen opens under the open dialog is no leak when the dialog closes;
    // the dialog's own panel left open is.
    at(100, [&] { web().create(); });
    at(200, [&] { root().child("end")->gotoAndStop(1); });
    session.advanceMs(200);
    ASSERT_EQ(session.leaks().size(), 3u);
    EXPECT_EQ(session.leaks()[2].view, panel);
    EXPECT_EQ(session.leaks()[2].why, "exit dialog closed");
}

TEST_F(SessionFixture, ACallOnADisposedViewIsALeakOfWhatMadeIt) {
    at(100, [&] {
        auto id = web().create();
        web().dispose(id);
    });
    at(200, [&] {  // as a refresh timer left running would
        web().reload(1);
        web().reload(1);
    });
    session.advanceMs(300);
    ASSERT_EQ(session.leaks().size(), 1u) << "once per event and view";
    EXPECT_EQ(session.leaks()[0].view, 1u);
    EXPECT_EQ(session.leaks()[0].openedUnder, "title");
    EXPECT_EQ(session.leaks()[0].why, "used after dispose");
}

TEST_F(SessionFixture, TicksFallOnTheirTimesAndAdvanceMsStopsOnTheTarget) {
    session.advanceMs(250);
    EXPECT_EQ(session.ticks(), 2);
    EXPECT_DOUBLE_EQ(session.nowMs(), 250);
    session.advanceMs(50);
    EXPECT_EQ(session.ticks(), 3);
    EXPECT_EQ(backend.services().clock.epochMs(), platform::headless::kDefaultEpochMs + 300);
}

TEST_F(SessionFixture, PlaybacksEndByThemselvesInTimeOrderBetweenTimers) {
    backend.setSoundDuration("Jin", 120);
    std::vector<std::string> order;
    auto sub = backend.events().playbackComplete.add(
        [&](platform::PlaybackId id) { order.push_back("done " + std::to_string(id)); });
    auto& audio = backend.services().audio;
    audio.play("Jin", 0, 1);   // ends at 120
    audio.play("Bgm", 0, 0);   // no duration: never by itself
    audio.play("Jin", 60, 2);  // 2 * 120 - 60 = ends at 180
    at(150, [&] { order.push_back("timer"); });
    session.advanceMs(500);
    EXPECT_EQ(order, (std::vector<std::string>{"done 1", "timer", "done 3"}));
    EXPECT_EQ(backend.playbacks().size(), 1u);
}

TEST_F(SessionFixture, QuitStopsTheLoop) {
    at(100, [&] { backend.services().app.quit(); });
    session.advanceTicks(10);
    EXPECT_TRUE(session.quitRequested());
    EXPECT_EQ(session.ticks(), 0) << "the tick at 100 ms comes after the quitting timer";
    EXPECT_EQ(linesWith("quit").size(), 1u);
}

TEST(Session, EventsBeforeStartAreAMisuse) {
    clip::Library library = tinyLibrary();
    Backend backend;
    Session session(library, backend);
    EXPECT_THROW(session.advanceTicks(1), std::logic_error);
    EXPECT_THROW(session.pointerDown(1, 1), std::logic_error);
}

}  // namespace

namespace {

// Script lines on the fixture's session, checked against what they did.
TEST_F(SessionFixture, ScriptCommandsDriveTheSessionAndBackend) {
    std::ostringstream err;
    runner::ScriptRunner player(session, err);
    auto& audio = backend.services().audio;
    audio.play("Bgm", 0, 10);  // 1
    audio.play("Jin", 0, 1);   // 2
    audio.play("Bgm", 0, 10);  // 3
    std::vector<base::Vec2> releases;
    std::vector<long long> releaseTicks;
    auto script = runner::parseScript(
        "sound complete bgm\n"  // the Bgm started last
        "clock 5000\n"
        "device maker My iOS phone\n"
        "drag 0 0 30 60 3\n"
        "expect tick 3\n"
        "expect end 1\n"
        "expect nothing/here missing\n"
        "expect playing bgm 1\n",
        "s.txt");
    ASSERT_FALSE(script.error) << *script.error;
    auto sub = session.scene().onStageRelease([&](const clip::PointerEvent& e) {
        releases.push_back(e.stage);
        releaseTicks.push_back(session.ticks());
    });
    EXPECT_EQ(player.run(script), runner::Outcome::Done) << err.str();
    EXPECT_EQ(backend.playbacks().count(3), 0u);
    EXPECT_EQ(backend.playbacks().count(1), 1u);
    EXPECT_EQ(backend.services().clock.epochMs(), 5000 + 300) << "three ticks at 10 per second";
    EXPECT_EQ(backend.services().device.maker(), "My iOS phone");
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0], (base::Vec2{30, 60})) << "released at the end point";
    EXPECT_EQ(releaseTicks[0], 3);
    EXPECT_EQ(session.scene().pointer(), (base::Vec2{30, 60}));

    auto failing = runner::parseScript("tick 1\nexpect end 2\ntick 5\n", "f.txt");
    EXPECT_EQ(player.run(failing), runner::Outcome::Failed);
    EXPECT_EQ(err.str(), "f.txt:2: expected end frame '2', got '1'\n");
    EXPECT_EQ(session.ticks(), 4) << "nothing after the failed line runs";
}

}  // namespace
