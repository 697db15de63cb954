// SPDX-License-Identifier: MIT
#pragma once

// Sleeping until the next tick, woken at once by an event. Shared by the desktop game's
// loop and the bare program it is measured against, so both are paced alike.

#include <SDL.h>

#include <chrono>
#include <thread>

namespace platform::sdl {

/// Blocks until an SDL event arrives or the performance counter reaches `deadline`;
/// returns true with `event` filled when one came. Never spins: SDL's wait takes whole
/// milliseconds, so the last fraction of one is slept off (an event in it waits for the
/// end of it). Another thread wakes the wait early by pushing an SDL event.
/// Event thread (the thread that set up the video subsystem).
inline bool waitEventUntil(Uint64 deadline, SDL_Event& event) {
    const double perMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
    for (;;) {
        const Uint64 now = SDL_GetPerformanceCounter();
        if (now >= deadline) return SDL_PollEvent(&event) == 1;
        const double ms = static_cast<double>(deadline - now) / perMs;
        if (ms >= 1) {
            if (SDL_WaitEventTimeout(&event, static_cast<int>(ms)) == 1) return true;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
        return SDL_PollEvent(&event) == 1;
    }
}

}  // namespace platform::sdl
