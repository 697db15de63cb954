// SPDX-License-Identifier: MIT
#pragma once

// Sleeping until the next tick, woken at once by an event. Shared by the desktop game's
// loop and the bare program it is measured against, so both are paced alike.

#include <SDL.h>

namespace platform::sdl {

/// Blocks until an SDL event arrives or the performance counter reaches `deadline`;
/// returns true with `event` filled when one came. Through SDL's wait, which takes whole
/// milliseconds, so the last fraction of one is slept off (an event in it waits for the
/// end of it). Another thread wakes the wait early by pushing an SDL event.
/// Event thread (the thread that set up the video subsystem).
bool waitEventUntil(Uint64 deadline, SDL_Event& event);

/// The loop's wait. On X11 it sleeps on the window's connection itself (and on the
/// wake-up of `wakeEventWait`) until the deadline, to the microsecond, and asks SDL to
/// read the connection only when the server has sent something: SDL's wait and poll
/// read it several times a pass even when nothing came. Elsewhere it is
/// `waitEventUntil`. Events come in SDL's order either way. Event thread.
class EventWait {
public:
    explicit EventWait(SDL_Window* window);
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

    /// The next event, waiting for one until `deadline` (none past it: a look at what
    /// is pending).
    bool until(Uint64 deadline, SDL_Event& event);
    /// The next event already pending, without waiting.
    bool next(SDL_Event& event);

private:
    void pump();
    void* display_ = nullptr;  // the X11 connection SDL reads, when there is one
    int fd_ = -1;
    Uint64 lastPump_ = 0;
};

/// Ends a thread's `EventWait::until` early: call it after SDL_PushEvent from another
/// thread. Any thread.
void wakeEventWait();

}  // namespace platform::sdl
