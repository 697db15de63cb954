// SPDX-License-Identifier: MIT
// A monkey on the real game: random taps, drags, keys, app and web events and jumps
// between screens, over several devices, with relaunches after the app ends. Whatever
// happens, nothing may crash and no web view may outlive what opened it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "content/loader.hpp"
#include "game/app/app_root.hpp"
#include "game/controllers.hpp"
#include "main/runner/session.hpp"

namespace {

const content::Content& realContent() {
    static const content::Content loaded = [] {
        auto result = content::loadDirectories({MIRUDAN_CONTENT_DIR}, game::checkControllers);
        if (!result.ok()) {
            for (const auto& e : result.errors) std::cerr << e.format() << "\n";
            std::abort();
        }
        return *result.content;
    }();
    return loaded;
}

struct Device {
    const char* maker;
    platform::Size visible;
    bool webViews;
};

const Device kDevices[] = {
    {"Android", {640, 960}, true},    {"iOS 17", {375, 812}, true},
    {"Android", {1080, 1920}, false}, {"iPadOS iOS", {1024, 1366}, true},
    {"Linux", {0, 0}, true},  // a device that reports no visible bounds
    {"Android", {2000, 500}, true},
};

const char* const kUrls[] = {"https://mirudan.example.com/x",
                             "market://details?id=x",
                             "itms-apps://x",
                             "javascript:alert(1)",
                             "  HTTP://x",
                             "",
                             "about:blank"};

class Monkey : public ::testing::TestWithParam<int> {};

TEST_P(Monkey, PlaysWithoutACrashOrALeftOpenView) {
    const int seed = GetParam();
    const auto& device = kDevices[seed % std::size(kDevices)];
    const auto& c = realContent();
    platform::headless::Backend backend(
        platform::headless::BackendDef{.seed = std::uint64_t(seed)});
    backend.setMaker(device.maker);
    backend.setVisibleBounds(device.visible);
    backend.setWebViewsAvailable(device.webViews);
    runner::SessionDef def{.frameRate = static_cast<double>(c.settings.frameRate),
                           .stageWidth = c.settings.stageWidth,
                           .stageHeight = c.settings.stageHeight};
    std::mt19937 rng(static_cast<unsigned>(seed));
    auto pick = [&](unsigned n) { return rng() % n; };
    auto x = [&] { return static_cast<double>(pick(641)); };
    auto y = [&] { return static_cast<double>(pick(961)); };

    std::ostringstream log;  // the steps so far, for the failure message
    int launches = 0, ticks = 0;
    for (int launch = 0; launch < 3; ++launch) {
        if (launch > 0) backend.relaunch();
        runner::Session session(c.library, backend, def);
        session.start();
        ++launches;
        for (int step = 0; step < 600 && !session.quitRequested(); ++step) {
            unsigned roll = pick(100);
            log << step << ":";
            if (roll < 35) {
                auto n = 1 + pick(20);
                log << "tick " << n;
                session.advanceTicks(n);
            } else if (roll < 55) {
                double px = x(), py = y();
                log << "tap " << px << " " << py;
                session.pointerDown(px, py);
                session.pointerUp(px, py);
            } else if (roll < 63) {
                double px = x(), py = y();
                log << "drag from " << px << " " << py;
                session.pointerDown(px, py);
                for (unsigned i = 0, n = 1 + pick(30); i < n; ++i) {
                    px = std::clamp(px + double(pick(41)) - 20, -20.0, 660.0);
                    py = std::clamp(py + double(pick(41)) - 20, -20.0, 980.0);
                    session.pointerMove(px, py);
                    session.advanceTicks(1);
                }
                session.pointerUp(px, py);
            } else if (roll < 68) {
                log << "key back";
                session.key(platform::Key::Back);
            } else if (roll < 71) {
                log << "deactivate, activate";
                session.deactivate();
                session.advanceTicks(pick(10));
                session.activate();
            } else if (roll < 80) {
                auto view = backend.lastOpenView();
                if (view) {
                    unsigned kind = pick(3);
                    log << "web " << kind << " " << *view;
                    if (kind == 0) session.webLoadComplete(*view);
                    if (kind == 1) session.webLoadError(*view);
                    if (kind == 2) session.webLocationChange(*view, kUrls[pick(std::size(kUrls))]);
                }
            } else if (roll < 85) {
                if (!backend.playbacks().empty()) {
                    auto it = backend.playbacks().begin();
                    std::advance(it, pick(static_cast<unsigned>(backend.playbacks().size())));
                    log << "sound end " << it->first;
                    session.completePlayback(it->first);
                }
            } else if (roll < 90) {
                static const char* const kLabels[] = {"title",  "colection", "colection2", "failed",
                                                      "result", "game1",     "game2",      "game7",
                                                      "game20", "game21",    "game40"};
                const char* label = kLabels[pick(std::size(kLabels))];
                log << "goto " << label;
                session.gotoLabel(label);
            } else {
                auto ms = 500 + pick(3000);
                log << "ms " << ms;
                session.advanceMs(ms);
            }
            log << " -> " << session.label() << "\n";
            if (!session.leaks().empty()) {
                const auto& leak = session.leaks().front();
                FAIL() << "seed " << seed << ", launch " << launch << ": view " << leak.view
                       << " opened under '" << leak.openedUnder << "' still open under '"
                       << leak.now << "' (" << leak.why << ")\nsteps:\n"
                       << log.str();
            }
        }
        ticks += static_cast<int>(session.ticks());
        log << "-- relaunch\n";
    }
    EXPECT_EQ(launches, 3);
    EXPECT_GT(ticks, 3000) << "the monkey hardly played";
}

INSTANTIATE_TEST_SUITE_P(Seeds, Monkey, ::testing::Range(1, 13));

}  // namespace
