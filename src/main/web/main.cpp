// SPDX-License-Identifier: MIT
// The browser game: the page's canvas, the stage letterboxed in it at the device's
// pixel ratio, the first finger as the player's finger, a fixed step of the content's
// frame rate driven by the browser's animation frames.

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "canvas_painter.hpp"
#include "clip/tick_step.hpp"
#include "content/loader.hpp"
#include "draw_list.hpp"
#include "game/app/app_root.hpp"
#include "game/controllers.hpp"
#include "game/game.hpp"
#include "letterbox.hpp"
#include "unsaved_notice.hpp"
#include "web_backend.hpp"
#include "web_glue.hpp"

namespace {

bool insideOf(const clip::Clip* c, const clip::Clip* ancestor) {
    for (; c; c = c->parent())
        if (c == ancestor) return true;
    return false;
}

class WebGame {
public:
    explicit WebGame(content::Content content)
        : content_(std::move(content)),
          clock_(clip::TickClockDef{
              .frameRate = static_cast<double>(std::max(1, content_.settings.frameRate))}) {
        const auto& s = content_.settings;
        backend_ = std::make_unique<platform::web::Backend>(
            platform::web::BackendDef{.appId = game::Settings{}.appId,
                                      .stageWidth = s.stageWidth,
                                      .stageHeight = s.stageHeight});
        game_ = std::make_unique<game::Game>(content_.library, backend_->services());
        hooks_.stopped = [this] { return ended(); };
        layout();
        game_->start();
        game_->scene().endOfEvent();
    }

    // ---- the page's events, each followed by the end of the event
    void pointer(int kind, double cssX, double cssY) {
        if (ended()) return;
        base::Vec2 stage = letterbox_.toStage({cssX * ratio_, cssY * ratio_});
        clip::Scene& scene = game_->scene();
        if (kind == 0) {
            if (down_ || !letterbox_.onStage(stage)) return;  // a press in a bar misses
            down_ = true;
            scene.pointerDown(stage);
        } else if (kind == 1) {
            scene.pointerMove(letterbox_.clampToStage(stage));
        } else {
            if (!down_) return;
            down_ = false;
            scene.pointerUp(letterbox_.clampToStage(stage));
        }
        endOfEvent();
    }
    bool key(bool back, int code) {
        if (ended()) return false;
        platform::KeyEvent event;
        event.key = back ? platform::Key::Back : platform::Key::Other;
        event.code = code;
        backend_->events().keyDown.dispatch(event);
        endOfEvent();
        return event.defaultCancelled;
    }
    void setActive(bool active) {
        if (ended() || active == active_) return;
        active_ = active;
        if (active)
            backend_->events().activate.dispatch();
        else
            backend_->events().deactivate.dispatch();
        endOfEvent();
    }
    void playbackEnded(platform::PlaybackId id) {
        if (ended()) return;
        backend_->playbackEnded(id);
        endOfEvent();
    }
    void viewEvent(platform::ViewId id, int kind) {
        if (ended()) return;
        if (kind == 0)
            backend_->events().webLoadComplete.dispatch(id);
        else
            backend_->events().webLoadError.dispatch(id);
        endOfEvent();
    }
    bool viewLocation(platform::ViewId id, std::string url) {
        if (ended()) return false;
        platform::LocationChange change{id, std::move(url)};
        backend_->events().webLocationChanging.dispatch(change);
        endOfEvent();
        return change.cancelled;
    }
    void resized() {
        layout();
        full_ = true;
    }

    // ---- time
    // One animation frame: the ticks that fell due, then the picture if it changed.
    bool frame(double nowMs) {
        if (ended()) return false;
        if (!started_) {
            // The loop's wall clock starts with its first frame, or again after a hold,
            // from the game time reached so far.
            started_ = true;
            startMs_ = nowMs - clock_.timeOfTick(clock_.ticks()) - clock_.lagMs();
        }
        const double t0 = emscripten_get_now();
        if (!held_) clip::runDueTicks(game_->scene(), clock_, nowMs - startMs_, hooks_);
        if (ended()) return false;
        draw();
        // What one animation frame costs the page's thread: ticks and drawing.
        const double us = (emscripten_get_now() - t0) * 1000.0;
        frameUs_[frameCount_++ % kFrameWindow] = us;
        if (frameCount_ == 1) EM_ASM(performance.mark('mirudan-first-frame'));
        if (!titleMarked_ && label() == "title") {
            titleMarked_ = true;
            EM_ASM(performance.mark('mirudan-first-title-frame'));
        }
        return true;
    }
    // Stops the clock for a test that steps the game itself; the picture still follows.
    void hold(bool held) {
        held_ = held;
        started_ = false;
    }
    void advance(int ticks) {
        for (int k = 0; k < ticks && clip::stepTick(game_->scene(), clock_, hooks_); ++k) {
        }
    }

    // ---- what the page's tests ask
    std::string label() const {
        game::AppRoot* root = game_->root();
        auto l = root ? root->clip().currentLabel() : std::nullopt;
        return l ? *l : std::string{};
    }
    long long ticks() const { return clock_.ticks(); }
    // A CSS point on the clip at `path` that the pointer reaches, or none.
    std::optional<base::Vec2> clipPoint(std::string_view path) const {
        clip::Scene& scene = game_->scene();
        clip::Clip* root = scene.root();
        clip::Clip* target = root ? root->find(path) : nullptr;
        if (!target) return std::nullopt;
        base::Rect b = target->worldBounds();
        if (b.empty()) return std::nullopt;
        for (int cells : {1, 4, 16}) {
            for (int j = 0; j < cells; ++j) {
                for (int i = 0; i < cells; ++i) {
                    base::Vec2 p{b.left + b.width() * (i + 0.5) / cells,
                                 b.top + b.height() * (j + 0.5) / cells};
                    if (insideOf(scene.pointerTargetAt(p), target)) return toCss(p);
                }
            }
        }
        return std::nullopt;
    }
    // The frame the clip at `path` shows, or 0 when there is none.
    int clipFrame(std::string_view path) const {
        clip::Clip* root = game_->scene().root();
        clip::Clip* target = root ? root->find(path) : nullptr;
        return target ? target->currentFrame() : 0;
    }
    base::Vec2 toCss(base::Vec2 stage) const {
        base::Vec2 px = letterbox_.stageToPixels().apply(stage);
        return {px.x / ratio_, px.y / ratio_};
    }
    long long frames() const { return frames_; }

    // For the renderer measurement: the whole frame as it stands, drawn `times` over by
    // the software path into the canvas; returns ms per frame. The list stays in `bench_`
    // for a WebGL drawing of the same triangles.
    double benchSoftware(int times) {
        bench_.clear();
        if (const clip::Clip* root = game_->scene().root())
            builder_.build(*root, letterbox_.stageToPixels(), bench_);
        painter_.prepare(bench_);
        const base::Rect all{0, 0, static_cast<double>(painter_.width()),
                             static_cast<double>(painter_.height())};
        const base::Rect stage{letterbox_.left, letterbox_.top,
                               letterbox_.left + letterbox_.stageWidth * letterbox_.scale,
                               letterbox_.top + letterbox_.stageHeight * letterbox_.scale};
        const double t0 = emscripten_get_now();
        for (int i = 0; i < times; ++i) {
            painter_.draw(bench_, all, stage);
            painter_.present({all});
        }
        full_ = true;
        return (emscripten_get_now() - t0) / std::max(1, times);
    }
    const render::DrawList& benchList() const { return bench_; }
    int pixelWidth() const { return painter_.width(); }
    int pixelHeight() const { return painter_.height(); }
    // The mean cost of the last frames, in microseconds.
    double meanFrameUs() const {
        const long long n = std::min<long long>(frameCount_, kFrameWindow);
        double sum = 0;
        for (long long i = 0; i < n; ++i) sum += frameUs_[i];
        return n > 0 ? sum / static_cast<double>(n) : 0;
    }
    double drawUs() const { return drawUs_; }
    bool ended() const { return backend_->quitRequested(); }

private:
    void endOfEvent() { game_->scene().endOfEvent(); }

    // The canvas at the device's pixels, the stage fitted inside.
    void layout() {
        const auto& area = backend_->measure();
        ratio_ = area.pixelRatio;
        int pw = std::max(1, static_cast<int>(std::lround(area.cssWidth * ratio_)));
        int ph = std::max(1, static_cast<int>(std::lround(area.cssHeight * ratio_)));
        const auto& s = content_.settings;
        letterbox_ = render::Letterbox::fit(s.stageWidth, s.stageHeight, pw, ph);
        painter_.resize(pw, ph);
        mirudan_web_canvas_size(pw, ph, letterbox_.left / ratio_, letterbox_.top / ratio_,
                                letterbox_.scale / ratio_);
        full_ = true;
    }

    void draw() {
        double t0 = emscripten_get_now();
        // The whole canvas: what the content draws beyond the stage shows in the bars.
        const base::Rect all{0, 0, static_cast<double>(painter_.width()),
                             static_cast<double>(painter_.height())};
        // The list is kept from frame to frame: the builder lists again what changed.
        if (const clip::Clip* root = game_->scene().root())
            builder_.build(*root, letterbox_.stageToPixels(), list_);
        else
            list_.clear();
        // Once per launch, for a few seconds, as on the desktop: the player's progress is
        // not reaching the browser's storage (the console says why). The game goes on.
        if (noticeFrom_ < 0 && backend_->progressUnsaved()) noticeFrom_ = t0;
        if (noticeFrom_ >= 0 && t0 - noticeFrom_ < render::kUnsavedNoticeMs)
            render::addUnsavedNotice(builder_, letterbox_.stageToPixels(), list_);
        painter_.prepare(list_);
        if (full_) diff_.reset();
        std::vector<base::Rect> changed = diff_.update(list_, all);
        const base::Rect stage{
            std::round(letterbox_.left), std::round(letterbox_.top),
            std::round(letterbox_.left + letterbox_.stageWidth * letterbox_.scale),
            std::round(letterbox_.top + letterbox_.stageHeight * letterbox_.scale)};
        for (const base::Rect& r : changed) painter_.draw(list_, r, stage);
        painter_.present(changed);
        full_ = false;
        if (!changed.empty()) {
            ++frames_;
            drawUs_ = (emscripten_get_now() - t0) * 1000.0;
        }
        painter_.endFrame();
    }

    content::Content content_;
    std::unique_ptr<platform::web::Backend> backend_;
    std::unique_ptr<game::Game> game_;
    render::CanvasPainter painter_{content_.settings.font};
    render::DrawListBuilder builder_;
    render::FrameDiff diff_;
    render::DrawList list_;
    render::DrawList bench_;
    render::Letterbox letterbox_;
    double ratio_ = 1;
    clip::TickClock clock_;
    clip::TickHooks hooks_;
    double startMs_ = 0;
    long long frames_ = 0;
    double drawUs_ = 0;
    double noticeFrom_ = -1;  // when the unsaved-progress notice appeared
    static constexpr int kFrameWindow = 120;
    std::array<double, kFrameWindow> frameUs_{};
    long long frameCount_ = 0;
    bool titleMarked_ = false;
    bool started_ = false, held_ = false;
    bool full_ = true;
    bool down_ = false;
    bool active_ = true;
};

std::unique_ptr<WebGame> theGame;

EM_BOOL onFrame(double now, void*) {
    return theGame && theGame->frame(now) ? EM_TRUE : EM_FALSE;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void mirudan_on_pointer(int kind, double x, double y) {
    if (theGame) theGame->pointer(kind, x, y);
}
EMSCRIPTEN_KEEPALIVE int mirudan_on_key(int back, int code) {
    return theGame && theGame->key(back != 0, code) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void mirudan_on_active(int active) {
    if (theGame) theGame->setActive(active != 0);
}
EMSCRIPTEN_KEEPALIVE void mirudan_on_resize() {
    if (theGame) theGame->resized();
}
EMSCRIPTEN_KEEPALIVE void mirudan_on_playback_complete(double id) {
    if (theGame) theGame->playbackEnded(static_cast<platform::PlaybackId>(id));
}
EMSCRIPTEN_KEEPALIVE void mirudan_on_view_event(double id, int kind) {
    if (theGame) theGame->viewEvent(static_cast<platform::ViewId>(id), kind);
}
EMSCRIPTEN_KEEPALIVE int mirudan_on_view_location(double id, const char* url) {
    return theGame && theGame->viewLocation(static_cast<platform::ViewId>(id), url) ? 1 : 0;
}

// For the page's tests: a JSON line of what the game shows.
EMSCRIPTEN_KEEPALIVE const char* mirudan_test_state() {
    static std::string out;
    std::ostringstream s;
    if (theGame)
        s << "{\"label\":\"" << theGame->label() << "\",\"ticks\":" << theGame->ticks()
          << ",\"frames\":" << theGame->frames() << ",\"drawUs\":" << theGame->drawUs()
          << ",\"frameUs\":" << theGame->meanFrameUs()
          << ",\"ended\":" << (theGame->ended() ? "true" : "false") << "}";
    else
        s << "null";
    out = s.str();
    return out.c_str();
}
// The CSS point of a clip the pointer reaches ("title/startBtn"), or "null".
EMSCRIPTEN_KEEPALIVE const char* mirudan_test_clip_point(const char* path) {
    static std::string out;
    auto p = theGame ? theGame->clipPoint(path) : std::nullopt;
    out = p ? "[" + std::to_string(p->x) + "," + std::to_string(p->y) + "]" : "null";
    return out.c_str();
}
EMSCRIPTEN_KEEPALIVE int mirudan_test_clip_frame(const char* path) {
    return theGame ? theGame->clipFrame(path) : 0;
}
// A stage point in the CSS pixels of the game's area.
EMSCRIPTEN_KEEPALIVE const char* mirudan_test_stage_to_css(double x, double y) {
    static std::string out;
    base::Vec2 p = theGame ? theGame->toCss({x, y}) : base::Vec2{};
    out = "[" + std::to_string(p.x) + "," + std::to_string(p.y) + "]";
    return out.c_str();
}
// The software path's cost of a whole frame, in ms (see WebGame::benchSoftware); then
// out[0..5]: the vertices, their count, the indices, their count, the canvas width and
// height, for drawing the same triangles with WebGL.
EMSCRIPTEN_KEEPALIVE double mirudan_bench_software(int times, double* out) {
    if (!theGame) return -1;
    double ms = theGame->benchSoftware(times);
    const auto& list = theGame->benchList();
    out[0] = static_cast<double>(reinterpret_cast<std::uintptr_t>(list.vertices.data()));
    out[1] = static_cast<double>(list.vertices.size());
    out[2] = static_cast<double>(reinterpret_cast<std::uintptr_t>(list.indices.data()));
    out[3] = static_cast<double>(list.indices.size());
    out[4] = theGame->pixelWidth();
    out[5] = theGame->pixelHeight();
    return ms;
}
EMSCRIPTEN_KEEPALIVE void mirudan_test_hold(int held) {
    if (theGame) theGame->hold(held != 0);
}
EMSCRIPTEN_KEEPALIVE void mirudan_test_advance(int ticks) {
    if (theGame) theGame->advance(ticks);
}

}  // extern "C"

int main() {
    auto loaded = content::loadDirectories({"/content"}, game::checkControllers);
    if (!loaded.ok()) {
        for (const auto& e : loaded.errors) std::cerr << e.format() << "\n";
        std::cerr << "mirudan: the content could not be loaded\n";
        return 3;
    }
    EM_ASM(performance.mark('mirudan-content-loaded'));
    theGame = std::make_unique<WebGame>(std::move(*loaded.content));
    emscripten_request_animation_frame_loop(onFrame, nullptr);
    return 0;
}
