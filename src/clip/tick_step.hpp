// SPDX-License-Identifier: MIT
#pragma once

// The one fixed step that every loop drives the game with: the desktop window, the
// browser's animation frames and the headless session.
//
// Tick k happens at k * 1000 / frameRate ms of game time. One tick step is
//   1. the clock moves on to the tick's time: every timer due on the way fires first,
//      each as its own event (`TickHooks::moveClockTo` may add events of its own there,
//      the headless session's sound completions);
//   2. the scene ticks (`Scene::tick`);
//   3. the event ends: removed clips are freed (`TickHooks::afterTick` follows).
//
// What a caller provides:
//   - a clock. Headless code has none: it calls stepTick() once per tick it wants.
//     A real-time loop keeps any monotonic wall clock in ms from the start of its loop
//     and asks dueAt(wallMs) how many ticks to run now (runDueTicks does both);
//   - the catch-up rule is the TickClock's: at most `maxCatchUp` ticks run back to back;
//     when more are due the rest are dropped and game time falls behind wall time for
//     good (a stall the game never sees, rather than a burst of fast motion after it);
//   - events: the platform's events (pointer, keys, web views, sounds, activation) are
//     fed before the ticks of a pass, each through Scene (pointerDown/Move/Up) or the
//     platform's Events followed by Scene::endOfEvent(); never from inside a hook.
//
// Event thread only.

#include <functional>

#include "clip/scene.hpp"

namespace clip {

/// How a TickClock runs.
struct TickClockDef {
    /// Ticks per second of game time; the content's frame rate. Must be above 0.
    double frameRate = 60;
    /// Real-time loops: the most ticks run back to back when the loop fell behind.
    int maxCatchUp = 5;
};

/// Counts ticks and knows when each is due. Plain state; owned by the loop.
class TickClock {
public:
    /// A frame rate that is not above 0 is a caller's mistake (std::invalid_argument).
    explicit TickClock(TickClockDef def = {});

    [[nodiscard]] const TickClockDef& def() const { return def_; }
    /// Game ms between two ticks.
    [[nodiscard]] double tickMs() const { return 1000.0 / def_.frameRate; }
    /// Game time of tick k: k * 1000 / frameRate (the same number in every loop).
    [[nodiscard]] double timeOfTick(long long k) const;
    /// Ticks counted so far; the next tick is ticks() + 1.
    [[nodiscard]] long long ticks() const { return ticks_; }
    /// Counts the next tick and returns its number (stepTick does this).
    long long countTick() { return ++ticks_; }

    /// Real-time loops: how many ticks are due at `wallMs` (ms since the loop started, on
    /// a monotonic clock), at most `maxCatchUp`. Ticks beyond that are dropped: lagMs()
    /// grows by them. Runs nothing.
    [[nodiscard]] long long dueAt(double wallMs);
    /// Wall ms from `wallMs` until the next tick falls due; 0 or less when one is due.
    [[nodiscard]] double msUntilNextTick(double wallMs) const;
    /// Wall time dropped by the catch-up rule so far.
    [[nodiscard]] double lagMs() const { return lagMs_; }

private:
    TickClockDef def_;
    long long ticks_ = 0;
    double lagMs_ = 0;
};

/// What a loop adds to a tick step; every hook may be left empty.
struct TickHooks {
    /// True when the game has ended (the app quit): no further tick runs.
    std::function<bool()> stopped;
    /// Moves game time to `ms`, firing what falls due. Empty: Scene::advanceClockTo(ms).
    std::function<void(double ms)> moveClockTo;
    /// Right before the scene ticks, with the tick's number (a trace's tick stamp, say).
    std::function<void(long long tick)> beforeTick;
    /// After the tick's event has ended.
    std::function<void()> afterTick;
};

/// One tick step (see the top of this file). Returns false, and counts nothing, when
/// `stopped` says so before the tick or right after the clock moved.
bool stepTick(Scene& scene, TickClock& clock, const TickHooks& hooks = {});

/// Every tick due at `wallMs` (TickClock::dueAt), each by stepTick; stops early when the
/// game stops. Returns how many ticks ran.
long long runDueTicks(Scene& scene, TickClock& clock, double wallMs, const TickHooks& hooks = {});

}  // namespace clip
