// SPDX-License-Identifier: MIT
#include "x11_present.hpp"

#include <SDL_syswm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::sdl {

// Shows software-rendered frames in an X11 window through shared memory: SDL draws into a surface
// whose pixels are a System V segment, and the X server copies rectangles out of it. open() makes
// a separate xcb connection to the window's display and sets up the first segment. After send()
// the pixels must stay unchanged until waitUntilRead() returns; inFlight_ and lastPut carry that
// state between the two. resize() replaces segment, surface and renderer together, and a lost
// connection sets broken, which send() and healthy() check.
struct X11Present::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    std::uint8_t depth = 0;
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    std::uint8_t completion = 0;  // the ShmCompletion event's type
    xcb_shm_seg_t segment = 0;    // 0: none attached
    void* memory = nullptr;
    bool broken = false;
    unsigned int lastPut = 0;  // the sequence number of the frame's last put

    ~Connection() {
        detach();
        if (c) {
            if (gc) xcb_free_gc(c, gc);
            xcb_disconnect(c);
        }
    }
    // Can run more than once, as each handle is cleared when released. xcb buffers requests, so
    // the flush is what gets the detach to the server.
    void detach() {
        if (segment && c) xcb_shm_detach(c, segment);
        if (c) xcb_flush(c);
        segment = 0;
        if (memory) shmdt(memory);
        memory = nullptr;
    }
};

namespace {

// The 32-bit little-endian layout of the window's visual, as SDL's own surface would
// have it, or none when the server wants another.
Uint32 pixelFormat(xcb_connection_t* c, xcb_visualid_t visual, std::uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return SDL_PIXELFORMAT_UNKNOWN;
    bool bpp32 = false;
    // Depth is not storage size: a depth of 24 is commonly stored in 32 bits per pixel, and
    // resize() relies on 4 bytes per pixel for its pitch.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) bpp32 = f.data->bits_per_pixel == 32;
    if (!bpp32) return SDL_PIXELFORMAT_UNKNOWN;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return SDL_MasksToPixelFormatEnum(32, v.data->red_mask, v.data->green_mask,
                                                      v.data->blue_mask, 0);
    return SDL_PIXELFORMAT_UNKNOWN;
}

}  // namespace

std::unique_ptr<X11Present> X11Present::open(SDL_Window* window) {
    if (const char* choice = std::getenv("MIRUDAN_PRESENT");
        choice && std::strcmp(choice, "sdl") == 0)
        return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    std::unique_ptr<X11Present> present(new X11Present);
    present->x_ = std::make_unique<Connection>();
    Connection& x = *present->x_;
    // With its own connection, the completion events read in waitUntilRead() never mix with the
    // events SDL reads.
    x.c = xcb_connect(DisplayString(info.info.x11.display), nullptr);
    if (!x.c || xcb_connection_has_error(x.c)) return nullptr;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x.c, &xcb_shm_id);
    if (!shm || !shm->present) return nullptr;
    // The server assigns extension event numbers at run time, so the type is its base plus the
    // offset.
    x.completion = static_cast<std::uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
    x.window = static_cast<xcb_window_t>(info.info.x11.window);
    // Both requests go out before either reply is awaited, which costs one round trip instead of
    // two.
    auto attrCookie = xcb_get_window_attributes(x.c, x.window);
    auto geomCookie = xcb_get_geometry(x.c, x.window);
    xcb_get_window_attributes_reply_t* attr =
        xcb_get_window_attributes_reply(x.c, attrCookie, nullptr);
    xcb_get_geometry_reply_t* geom = xcb_get_geometry_reply(x.c, geomCookie, nullptr);
    // If either reply is missing, the format stays unknown and open() gives up below.
    if (attr && geom) {
        x.depth = geom->depth;
        x.format = pixelFormat(x.c, attr->visual, geom->depth);
    }
    std::free(attr);
    std::free(geom);
    if (x.format == SDL_PIXELFORMAT_UNKNOWN) return nullptr;
    x.gc = xcb_generate_id(x.c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(x.c, x.gc, x.window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    if (!present->resize(w, h)) return nullptr;
    return present;
}

X11Present::~X11Present() {
    release();
}

// The order matters: the server must finish reading before the memory goes, and the renderer draws
// into the surface, which only borrows that memory. Zeroing the size keeps resize() from taking
// its early return.
void X11Present::release() {
    if (x_ && x_->segment) waitUntilRead();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    renderer_ = nullptr;
    surface_ = nullptr;
    if (x_) x_->detach();
    width_ = height_ = 0;
}

bool X11Present::resize(int width, int height) {
    if (width == width_ && height == height_ && surface_) return true;
    release();
    Connection& x = *x_;
    // A window of size 0 by 0 still gets one pixel, 4 bytes, because shmget refuses an empty new
    // segment.
    width = std::max(width, 1);
    height = std::max(height, 1);
    const int pitch = width * 4;
    const std::size_t bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height);
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* memory = shmat(id, nullptr, 0);
    // shmat reports failure as -1, not null. The id is removed here because it would otherwise
    // outlive the process.
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    x.memory = memory;
    xcb_shm_seg_t segment = xcb_generate_id(x.c);
    // A server that cannot reach our memory (another machine) refuses it here.
    xcb_generic_error_t* error = xcb_request_check(
        x.c, xcb_shm_attach_checked(x.c, segment, static_cast<std::uint32_t>(id), 1));
    // Gone once both sides have let go of it.
    shmctl(id, IPC_RMID, nullptr);
    // x.segment is still 0 here, so detach() only unmaps the memory and sends no detach request.
    if (error || xcb_connection_has_error(x.c)) {
        std::free(error);
        x.detach();
        return false;
    }
    x.segment = segment;
    surface_ = SDL_CreateRGBSurfaceWithFormatFrom(memory, width, height, 32, pitch, x.format);
    if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    // Also covers a failed surface, since release() left renderer_ null.
    if (!renderer_) {
        release();
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

void X11Present::waitUntilRead() {
    Connection& x = *x_;
    while (inFlight_ && !x.broken) {
        xcb_generic_event_t* event = xcb_poll_for_event(x.c);
        if (!event) event = xcb_wait_for_event(x.c);
        if (!event) {
            x.broken = true;  // the connection is gone
            break;
        }
        // A put the server refused (the window went away) is never completed.
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
        // The mask strips the flag that marks events sent by another client. Type 0 is an error,
        // which counts only if it belongs to the last put; other events are dropped.
        if ((event->response_type & 0x7f) == x.completion ||
            (event->response_type == 0 && error->full_sequence == x.lastPut))
            inFlight_ = false;
        std::free(event);
    }
    // Cleared on a broken connection too, as no completion can arrive any more.
    inFlight_ = false;
}

void X11Present::send(const SDL_Rect* rects, int count) {
    Connection& x = *x_;
    if (!x.segment || x.broken) return;
    const SDL_Rect whole{0, 0, width_, height_};
    if (count == 0) {
        rects = &whole;
        count = 1;
    }
    // Finds the last rectangle that overlaps the surface, as that one must carry the completion
    // request. With a width of 100 and rectangles starting at x 0, 50 and 200, last becomes 1 and
    // the third is never sent.
    int last = -1;
    for (int i = 0; i < count; ++i) {
        SDL_Rect r;
        if (!SDL_IntersectRect(&rects[i], &whole, &r)) continue;
        last = i;
    }
    for (int i = 0; i <= last; ++i) {
        SDL_Rect r;
        if (!SDL_IntersectRect(&rects[i], &whole, &r)) continue;
        // Only the last rectangle of the frame asks to be told when it was read: the
        // server takes requests in order.
        xcb_void_cookie_t sent =
            xcb_shm_put_image(x.c, x.window, x.gc, static_cast<std::uint16_t>(width_),
                              static_cast<std::uint16_t>(height_), static_cast<std::uint16_t>(r.x),
                              static_cast<std::uint16_t>(r.y), static_cast<std::uint16_t>(r.w),
                              static_cast<std::uint16_t>(r.h), static_cast<std::int16_t>(r.x),
                              static_cast<std::int16_t>(r.y), x.depth, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              i == last ? 1 : 0, x.segment, 0);
        x.lastPut = sent.sequence;
    }
    // Nothing was sent, so inFlight_ must stay unset or waitUntilRead() would block for an event
    // that never comes.
    if (last < 0) return;
    inFlight_ = true;
    xcb_flush(x.c);
    if (xcb_connection_has_error(x.c)) x.broken = true;
}

// Also false after a failed resize(), which leaves no segment attached.
bool X11Present::healthy() const {
    return x_ && !x_->broken && x_->segment;
}

}  // namespace platform::sdl
