// SPDX-License-Identifier: MIT
#include "clip/timer.hpp"

#include <algorithm>

#include "clip/internal.hpp"

namespace clip {

Timer::Timer(Scene& scene, double intervalMs, int repeatCount) : state_(std::make_shared<State>()) {
    state_->scene = &scene.impl();
    state_->interval = intervalMs;
    // A zero, negative or NaN interval would fire without end within one advance.
    state_->step = intervalMs >= 1 ? intervalMs : 1;
    if (!(intervalMs >= 1)) {
        warn("timer interval " + std::to_string(intervalMs) + " ms is below 1 ms; using 1 ms");
    }
    state_->repeat = std::max(0, repeatCount);
    scene.impl().timers.push_back(state_);
}

Timer::~Timer() {
    state_->running = false;
    if (auto* scene = state_->scene) {
        std::erase_if(scene->timers, [this](const std::weak_ptr<State>& w) {
            auto s = w.lock();
            return !s || s == state_;
        });
    }
}

base::Subscription Timer::onTimer(std::function<void()> handler) {
    return state_->handlers.add(std::move(handler));
}

void Timer::start() {
    auto& s = *state_;
    if (s.running || !s.scene) return;
    if (s.repeat > 0 && s.count >= s.repeat) s.count = 0;  // a finished timer runs again
    s.running = true;
    s.started = s.scene->now;
    s.sinceStart = 0;
    s.due = s.started + s.step;
    s.order = s.scene->nextTimerOrder++;
}

void Timer::stop() {
    state_->running = false;
}
bool Timer::running() const {
    return state_->running;
}
int Timer::currentCount() const {
    return state_->count;
}
double Timer::intervalMs() const {
    return state_->interval;
}
int Timer::repeatCount() const {
    return state_->repeat;
}

}  // namespace clip
