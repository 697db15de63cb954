// SPDX-License-Identifier: MIT
#include "tick_wait.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

namespace platform::sdl {

namespace {

// The wake-up that other threads give after pushing an event.
int wakeFd() {
    static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

// SDL's own housekeeping (signals turned into a quit, devices) happens when it reads
// its events: at least this often, even when the server sends nothing.
constexpr double kPumpEveryMs = 100;

}  // namespace

bool waitEventUntil(Uint64 deadline, SDL_Event& event) {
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

void wakeEventWait() {
    const std::uint64_t one = 1;
    if (wakeFd() < 0) return;
    ssize_t n = write(wakeFd(), &one, sizeof one);
    (void)n;
}

EventWait::EventWait(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        wakeFd() >= 0) {
        display_ = info.info.x11.display;
        fd_ = ConnectionNumber(info.info.x11.display);
    }
}

void EventWait::pump() {
    SDL_PumpEvents();
    lastPump_ = SDL_GetPerformanceCounter();
}

bool EventWait::next(SDL_Event& event) {
    if (!display_) return SDL_PollEvent(&event) == 1;
    return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
}

bool EventWait::until(Uint64 deadline, SDL_Event& event) {
    if (!display_) return waitEventUntil(deadline, event);
    auto* display = static_cast<Display*>(display_);
    const Uint64 perSecond = SDL_GetPerformanceFrequency();
    // Events that SDL already has, or that came while the last pass ran.
    if (next(event)) return true;
    // Our requests go out before the sleep, and what the server sent is read.
    if (XEventsQueued(display, QueuedAfterFlush) > 0 ||
        static_cast<double>(SDL_GetPerformanceCounter() - lastPump_) * 1000.0 /
                static_cast<double>(perSecond) >=
            kPumpEveryMs)
        pump();
    for (;;) {
        if (next(event)) return true;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (now >= deadline) return false;
        const Uint64 left = deadline - now;
        timespec wait{static_cast<time_t>(left / perSecond),
                      static_cast<long>((left % perSecond) * 1000000000ULL / perSecond)};
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
        const int ready = ppoll(fds, 2, &wait, nullptr);
        if (ready < 0 && errno != EINTR) return false;
        if (ready < 0 || (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
            // A signal (SDL makes it a quit) or the server wrote: SDL reads it.
            pump();
            continue;
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            ssize_t n = read(wakeFd(), &count, sizeof count);
            (void)n;
            continue;
        }
        if (ready == 0) return next(event);  // the deadline
    }
}

}  // namespace platform::sdl
