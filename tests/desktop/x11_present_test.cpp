// SPDX-License-Identifier: MIT
// Our MIT-SHM present against what the X server then shows in the window, read back on a
// connection of the test's own. Needs an X display (the test runs under xvfb-run).

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None) clash with its names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "x11_present.hpp"

namespace {

using platform::sdl::X11Present;

class X11PresentTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("present", 0, 0, 64, 48, SDL_WINDOW_BORDERLESS);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        present_ = X11Present::open(window_);
        ASSERT_NE(present_, nullptr) << "no MIT-SHM on this display";
        reader_ = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(reader_));
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
        xid_ = static_cast<xcb_window_t>(info.info.x11.window);
        // The window shows once the server has mapped it.
        for (int i = 0; i < 100 && !viewable(); ++i) {
            SDL_PumpEvents();
            SDL_Delay(10);
        }
        ASSERT_TRUE(viewable());
    }
    void TearDown() override {
        present_.reset();
        if (reader_) xcb_disconnect(reader_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    bool viewable() {
        auto* attr = xcb_get_window_attributes_reply(
            reader_, xcb_get_window_attributes(reader_, xid_), nullptr);
        bool shown = attr && attr->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attr);
        return shown;
    }

    // Fills the whole image with one colour (0xRRGGBB).
    void fill(std::uint32_t rgb) {
        present_->waitUntilRead();
        SDL_Surface* s = present_->surface();
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, rgb >> 16, (rgb >> 8) & 255, rgb & 255));
    }

    // The window's pixels as the server shows them, 0xRRGGBB, row by row.
    std::vector<std::uint32_t> shown() {
        present_->waitUntilRead();
        const int w = present_->width(), h = present_->height();
        auto* image = xcb_get_image_reply(
            reader_,
            xcb_get_image(reader_, XCB_IMAGE_FORMAT_Z_PIXMAP, xid_, 0, 0,
                          static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u),
            nullptr);
        std::vector<std::uint32_t> pixels;
        if (!image) return pixels;
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
        for (int i = 0; i < w * h; ++i) pixels.push_back(data[i] & 0xffffff);
        std::free(image);
        return pixels;
    }

    static bool inside(int x, int y, const SDL_Rect& r) {
        return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
    }

    SDL_Window* window_ = nullptr;
    std::unique_ptr<X11Present> present_;
    xcb_connection_t* reader_ = nullptr;
    xcb_window_t xid_ = 0;
};

TEST_F(X11PresentTest, TheWindowShowsTheRectanglesSentAndKeepsTheRest) {
    ASSERT_EQ(present_->width(), 64);
    ASSERT_EQ(present_->height(), 48);
    fill(0xff0000);
    present_->send(nullptr, 0);
    EXPECT_EQ(shown(), std::vector<std::uint32_t>(64 * 48, 0xff0000));

    // The image changes everywhere; only two rectangles (one past the edge) are sent.
    fill(0x0000ff);
    const SDL_Rect sent[] = {{3, 4, 10, 7}, {50, 30, 40, 40}};
    present_->send(sent, 2);
    std::vector<std::uint32_t> pixels = shown();
    ASSERT_EQ(pixels.size(), 64u * 48u);
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            bool changed = inside(x, y, sent[0]) || inside(x, y, sent[1]);
            if (pixels[y * 64 + x] != (changed ? 0x0000ffu : 0xff0000u)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);

    // Painted again at once: the next frame's pixels wait for the server to have read these.
    for (std::uint32_t rgb : {0x00ff00u, 0x123456u, 0xabcdefu}) {
        fill(rgb);
        present_->send(nullptr, 0);
    }
    EXPECT_EQ(shown(), std::vector<std::uint32_t>(64 * 48, 0xabcdefu));
}

TEST_F(X11PresentTest, AResizeMakesANewImageOfTheNewSize) {
    SDL_Renderer* before = present_->renderer();
    ASSERT_TRUE(present_->resize(64, 48));
    EXPECT_EQ(present_->renderer(), before);  // the same size keeps its image

    SDL_SetWindowSize(window_, 40, 80);
    ASSERT_TRUE(present_->resize(40, 80));
    EXPECT_EQ(present_->surface()->w, 40);
    EXPECT_EQ(present_->surface()->h, 80);
    // The renderer draws on the new image.
    SDL_SetRenderDrawColor(present_->renderer(), 0x20, 0x40, 0x60, 255);
    SDL_RenderClear(present_->renderer());
    SDL_RenderFlush(present_->renderer());
    for (int i = 0; i < 100; ++i) {  // the server resizes the window in its own time
        present_->send(nullptr, 0);
        if (shown() == std::vector<std::uint32_t>(40 * 80, 0x204060)) break;
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    EXPECT_EQ(shown(), std::vector<std::uint32_t>(40 * 80, 0x204060));
}

}  // namespace
