// SPDX-License-Identifier: MIT
#pragma once

// The wall clock and random numbers of a real device, the same on the desktop and in
// the browser. The headless backend keeps its own deterministic ones.

#include <chrono>
#include <cstdint>
#include <random>

#include "platform/platform.hpp"

namespace platform {

class SystemClock : public Clock {
public:
    std::int64_t epochMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
};

class SystemRandom : public Random {
public:
    double next() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

private:
    std::mt19937_64 engine_{std::random_device{}()};
};

}  // namespace platform
