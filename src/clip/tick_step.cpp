// SPDX-License-Identifier: MIT
#include "clip/tick_step.hpp"

#include <cmath>
#include <stdexcept>

namespace clip {

TickClock::TickClock(TickClockDef def) : def_(def) {
    if (!(def_.frameRate > 0))
        throw std::invalid_argument("TickClock: the frame rate must be above 0");
    if (def_.maxCatchUp < 1) def_.maxCatchUp = 1;
}

double TickClock::timeOfTick(long long k) const {
    return static_cast<double>(k) * 1000.0 / def_.frameRate;
}

long long TickClock::dueAt(double wallMs) {
    const double gameMs = wallMs - lagMs_;
    long long due = static_cast<long long>(std::floor(gameMs * def_.frameRate / 1000.0)) - ticks_;
    if (due <= 0) return 0;
    if (due > def_.maxCatchUp) {
        lagMs_ += static_cast<double>(due - def_.maxCatchUp) * tickMs();
        due = def_.maxCatchUp;
    }
    return due;
}

double TickClock::msUntilNextTick(double wallMs) const {
    return timeOfTick(ticks_ + 1) - (wallMs - lagMs_);
}

bool stepTick(Scene& scene, TickClock& clock, const TickHooks& hooks) {
    auto stopped = [&] { return hooks.stopped && hooks.stopped(); };
    if (stopped()) return false;
    const long long k = clock.ticks() + 1;
    const double at = clock.timeOfTick(k);
    if (hooks.moveClockTo) {
        hooks.moveClockTo(at);
    } else {
        scene.advanceClockTo(at);
    }
    if (stopped()) return false;
    clock.countTick();
    if (hooks.beforeTick) hooks.beforeTick(k);
    scene.tick();
    scene.endOfEvent();
    if (hooks.afterTick) hooks.afterTick();
    return true;
}

long long runDueTicks(Scene& scene, TickClock& clock, double wallMs, const TickHooks& hooks) {
    const long long due = clock.dueAt(wallMs);
    long long ran = 0;
    while (ran < due && stepTick(scene, clock, hooks)) ++ran;
    return ran;
}

}  // namespace clip
