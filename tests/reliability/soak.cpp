// SPDX-License-Identifier: MIT
// mirudan-soak: a seeded monkey through every screen of the real game for a number of
// ticks: taps, drags, the back key, app and web events, playback ends, jumps between
// screens, devices with and without web views, a relaunch whenever the app ends. It
// stops at the first web view left open by what opened it. Built with the sanitizers,
// a leak or an error ends it too.
//
//   mirudan-soak [--ticks N] [--seed S]     (defaults 1000000 and 1)

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "content/loader.hpp"
#include "game/controllers.hpp"
#include "main/runner/session.hpp"

namespace {

struct Device {
    const char* maker;
    platform::Size visible;
    bool webViews;
};

const Device kDevices[] = {
    {"Android", {640, 960}, true},    {"iOS 17", {375, 812}, true},
    {"Android", {1080, 1920}, false}, {"iPadOS iOS", {1024, 1366}, true},
    {"Linux", {0, 0}, true},          {"Android", {2000, 500}, true},
};

const char* const kUrls[] = {"https://mirudan.example.com/x",
                             "market://details?id=x",
                             "itms-apps://x",
                             "javascript:alert(1)",
                             "https://user@/x",
                             "https://a.example/\xc2\x85",
                             "",
                             "about:blank"};

const char* const kLabels[] = {"title", "colection", "colection2", "failed", "result", "game1",
                               "game2", "game7",     "game13",     "game20", "game21", "game40"};

}  // namespace

int main(int argc, char** argv) {
    long long wantTicks = 1000000;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--ticks") wantTicks = std::atoll(argv[i + 1]);
        if (a == "--seed") seed = static_cast<unsigned>(std::atoll(argv[i + 1]));
    }
    auto loaded = content::loadDirectories({MIRUDAN_CONTENT_DIR}, game::checkControllers);
    if (!loaded.ok()) {
        for (const auto& e : loaded.errors) std::cerr << e.format() << "\n";
        return 3;
    }
    const auto& c = *loaded.content;
    std::mt19937 rng(seed);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    runner::SessionDef def{.frameRate = static_cast<double>(c.settings.frameRate),
                           .stageWidth = c.settings.stageWidth,
                           .stageHeight = c.settings.stageHeight};
    auto started = std::chrono::steady_clock::now();
    long long ticks = 0, launches = 0, steps = 0;
    while (ticks < wantTicks) {
        // A new device and backend every few launches; a relaunch in between.
        const auto& device = kDevices[pick(std::size(kDevices))];
        platform::headless::Backend backend(platform::headless::BackendDef{.seed = rng()});
        backend.trace().keepLines(false);
        backend.setMaker(device.maker);
        backend.setVisibleBounds(device.visible);
        backend.setWebViewsAvailable(device.webViews);
        for (int launch = 0; launch < 3 && ticks < wantTicks; ++launch) {
            if (launch > 0) backend.relaunch();
            runner::Session session(c.library, backend, def);
            session.start();
            ++launches;
            for (int step = 0; step < 3000 && !session.quitRequested() && ticks < wantTicks;
                 ++step, ++steps) {
                unsigned roll = pick(100);
                long long before = session.ticks();
                if (roll < 35) {
                    session.advanceTicks(1 + pick(30));
                } else if (roll < 55) {
                    double x = pick(641), y = pick(961);
                    session.pointerDown(x, y);
                    session.pointerUp(x, y);
                } else if (roll < 65) {
                    double x = pick(641), y = pick(961);
                    session.pointerDown(x, y);
                    for (unsigned i = 0, n = 1 + pick(60); i < n; ++i) {
                        x = std::clamp(x + double(pick(41)) - 20, -20.0, 660.0);
                        y = std::clamp(y + double(pick(41)) - 20, -20.0, 980.0);
                        session.pointerMove(x, y);
                        session.advanceTicks(1);
                    }
                    session.pointerUp(x, y);
                } else if (roll < 69) {
                    session.key(platform::Key::Back);
                } else if (roll < 72) {
                    session.deactivate();
                    session.advanceTicks(pick(10));
                    session.activate();
                } else if (roll < 81) {
                    if (auto view = backend.lastOpenView()) {
                        unsigned kind = pick(3);
                        if (kind == 0) session.webLoadComplete(*view);
                        if (kind == 1) session.webLoadError(*view);
                        if (kind == 2)
                            session.webLocationChange(*view, kUrls[pick(std::size(kUrls))]);
                    }
                } else if (roll < 86) {
                    if (!backend.playbacks().empty()) {
                        auto it = backend.playbacks().begin();
                        std::advance(it, pick(static_cast<unsigned>(backend.playbacks().size())));
                        session.completePlayback(it->first);
                    }
                } else if (roll < 91) {
                    session.gotoLabel(kLabels[pick(std::size(kLabels))]);
                } else {
                    session.advanceMs(500 + pick(3000));
                }
                ticks += session.ticks() - before;
                if (!session.leaks().empty()) {
                    const auto& leak = session.leaks().front();
                    std::cerr << "mirudan-soak: seed " << seed << ", after " << ticks
                              << " ticks: view " << leak.view << " opened under '"
                              << leak.openedUnder << "' still open under '" << leak.now << "' ("
                              << leak.why << ")\n";
                    return 1;
                }
            }
        }
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "mirudan-soak: " << ticks << " ticks, " << launches << " launches, " << steps
              << " steps, seed " << seed << ", no view left open, " << seconds << " s\n";
    return 0;
}
