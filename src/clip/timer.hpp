// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

#include "base/subscription.hpp"

namespace clip {

class Scene;

/// A timer driven by the scene's clock: fires every `intervalMs` of that clock,
/// `repeatCount` times (0 = no limit). Fires on the event thread, each firing as an
/// event of its own. Stopped and unregistered when destroyed. Event thread only.
class Timer {
public:
    Timer(Scene& scene, double intervalMs, int repeatCount);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    [[nodiscard]] base::Subscription onTimer(std::function<void()> handler);
    /// Starts (or restarts after stop) counting from now.
    void start();
    void stop();
    [[nodiscard]] bool running() const;
    /// Firings so far.
    [[nodiscard]] int currentCount() const;
    [[nodiscard]] double intervalMs() const;
    [[nodiscard]] int repeatCount() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace clip
