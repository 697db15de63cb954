// SPDX-License-Identifier: MIT
#pragma once

// The software window's pixels in memory shared with the X server (MIT-SHM), sent on a
// connection of our own: only the redrawn rectangles go, and a frame waits for no reply.
// SDL's own path puts each rectangle and then waits for the server (XSync) every frame.

#include <SDL.h>

#include <memory>

namespace platform::sdl {

class X11Present {
public:
    /// Null when the window is not on X11, the server offers no MIT-SHM, it cannot reach
    /// our memory (a remote display), or MIRUDAN_PRESENT=sdl asks for SDL's own path.
    /// The image is sized to the window's pixels. Event thread.
    static std::unique_ptr<X11Present> open(SDL_Window* window);
    ~X11Present();
    X11Present(const X11Present&) = delete;
    X11Present& operator=(const X11Present&) = delete;

    /// A new image of w × h pixels (black) when the size differs; false when its memory
    /// cannot be had or shared (the caller then goes back to SDL's path).
    bool resize(int width, int height);
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    /// The image as a surface: paint into it after `waitUntilRead`.
    [[nodiscard]] SDL_Surface* surface() const { return surface_; }
    /// A software renderer on `surface()`, remade with it on a resize.
    [[nodiscard]] SDL_Renderer* renderer() const { return renderer_; }

    /// Blocks until the server has read what was last sent, so the pixels may change.
    void waitUntilRead();
    /// Sends these rectangles of the image to the window (clipped to it), the whole
    /// image when `count` is 0, and returns at once.
    void send(const SDL_Rect* rects, int count);
    /// False once the connection broke (the server went away): go back to SDL's path.
    [[nodiscard]] bool healthy() const;

private:
    X11Present() = default;
    void release();

    struct Connection;
    std::unique_ptr<Connection> x_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    int width_ = 0, height_ = 0;
    bool inFlight_ = false;  // a frame sent whose completion has not come
};

}  // namespace platform::sdl
