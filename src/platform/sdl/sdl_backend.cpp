// SPDX-License-Identifier: MIT
#include "sdl_backend.hpp"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>

#include "platform/store/file_record.hpp"
#include "sdl_links.hpp"

namespace platform::sdl {

// The web views main wires in (WebKit on X11), or none: the game then treats the device
// as one without.
class Backend::WebViewsImpl : public WebViews {
public:
    WebViews* real = nullptr;
    std::function<void()> pending;
    bool available() override {
        arrive();
        return real && real->available();
    }
    ViewId create() override {
        arrive();
        return real ? real->create() : next_++;
    }
    void attach(ViewId id) override {
        arrive();
        if (real) real->attach(id);
    }
    void setViewport(ViewId id, std::optional<Viewport> viewport) override {
        arrive();
        if (real) real->setViewport(id, viewport);
    }
    void load(ViewId id, const std::string& url) override {
        arrive();
        if (real) real->load(id, url);
    }
    void reload(ViewId id) override {
        arrive();
        if (real) real->reload(id);
    }
    void dispose(ViewId id) override {
        arrive();
        if (real) real->dispose(id);
    }

private:
    // Views on their way are waited for at their first use.
    void arrive() {
        if (real || !pending) return;
        auto ready = std::move(pending);
        pending = nullptr;
        ready();
    }
    ViewId next_ = 1;
};

class Backend::LinksImpl : public Links {
public:
    // The window target means nothing on the desktop: every link opens in its own app.
    void open(const std::string& url, std::optional<std::string>) override { system_.open(url); }
    SystemLinks system_;
};

class Backend::StorageImpl : public Storage {
public:
    StorageImpl(std::filesystem::path folder, SaveWriter& writer)
        : folder_(std::move(folder)), writer_(writer) {}
    /// A record was opened that will not be written (no folder, a file that could not
    /// be read or is not a record file).
    bool unsaved = false;
    Record& open(const std::string& name) override {
        auto it = records_.find(name);
        if (it == records_.end()) {
            auto writer = [this](const std::filesystem::path& path, std::string bytes) {
                if (!folder_.empty()) writer_.post(path, std::move(bytes));
            };
            std::filesystem::path path =
                folder_.empty() ? std::filesystem::path{} : store::recordFileFor(folder_, name);
            it = records_.emplace(name, std::make_unique<store::FileRecord>(path, writer)).first;
            if (folder_.empty() || !it->second->loaded().writable()) unsaved = true;
        }
        return *it->second;
    }

private:
    std::filesystem::path folder_;
    SaveWriter& writer_;
    std::map<std::string, std::unique_ptr<store::FileRecord>> records_;
};

class Backend::AppImpl : public App {
public:
    AppImpl(std::string id, bool& quit) : id_(std::move(id)), quit_(quit) {}
    std::string appId() override { return id_; }
    void quit() override { quit_ = true; }

private:
    std::string id_;
    bool& quit_;
};

class Backend::DeviceImpl : public Device {
public:
    DeviceImpl(SDL_Window*& window, Size stage) : window_(window), stage_(stage) {}
    // On the desktop the game's window is its screen.
    Size visibleBounds() override {
        if (!window_) return {};
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        if (w <= 0 || h <= 0) SDL_GetWindowSize(window_, &w, &h);
        return {static_cast<double>(w), static_cast<double>(h)};
    }
    Size resolution() override {
        int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
        SDL_DisplayMode mode{};
        if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0) return {};
        return {static_cast<double>(mode.w), static_cast<double>(mode.h)};
    }
    std::string maker() override { return SDL_GetPlatform(); }
    Size stageSize() override { return stage_; }

private:
    SDL_Window*& window_;
    Size stage_;
};

namespace {

std::filesystem::path prefFolder(const std::string& appId) {
    char* pref = SDL_GetPrefPath("", appId.c_str());
    if (!pref) {
        std::fprintf(stderr, "mirudan: no per-user data folder (%s): progress is not saved\n",
                     SDL_GetError());
        return {};
    }
    std::filesystem::path folder = pref;
    SDL_free(pref);
    return folder;
}

}  // namespace

Backend::Backend(BackendDef def) : def_(std::move(def)) {
    saveFolder_ = def_.saveFolder.empty() ? prefFolder(def_.appId) : def_.saveFolder;
    if (!def_.saveFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(saveFolder_, ec);
        if (ec)
            std::fprintf(stderr, "mirudan: cannot create save folder '%s': %s\n",
                         saveFolder_.c_str(), ec.message().c_str());
    }
    audio_ = std::make_unique<MixerAudio>(
        def_.audio ? def_.sounds : std::map<std::string, std::string>{}, def_.soundDir, def_.audio);
    web_ = std::make_unique<WebViewsImpl>();
    links_ = std::make_unique<LinksImpl>();
    storage_ = std::make_unique<StorageImpl>(saveFolder_, writer_);
    app_ = std::make_unique<AppImpl>(def_.appId, quit_);
    device_ = std::make_unique<DeviceImpl>(window_, Size{def_.stageWidth, def_.stageHeight});
    services_ = std::make_unique<Services>(
        Services{clock_, random_, *audio_, *web_, *links_, *storage_, *app_, *device_, events_});
}

bool Backend::progressUnsaved() const {
    return storage_->unsaved || writer_.failed() > 0;
}

Backend::~Backend() {
    audio_.reset();
    writer_.drain();
}

void Backend::setWebViews(WebViews* views) {
    web_->real = views;
}

void Backend::setWebViewsPending(std::function<void()> ready) {
    web_->pending = std::move(ready);
}

void Backend::setOwnSite(std::string ownHost, std::string publicHost) {
    links_->system_.setOwnSite(std::move(ownHost), std::move(publicHost));
}

unsigned long Backend::x11Window() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window_ || !SDL_GetWindowWMInfo(window_, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
}

void Backend::setWindow(SDL_Window* window, SDL_Renderer* renderer) {
    window_ = window;
    renderer_ = renderer;
}

render::Letterbox Backend::letterbox() const {
    int pw = 0, ph = 0;
    if (renderer_) {
        SDL_GetRendererOutputSize(renderer_, &pw, &ph);
    } else if (window_) {
        SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    }
    return render::Letterbox::fit(def_.stageWidth, def_.stageHeight, pw, ph);
}

// Window points to stage units, through the drawable's pixels.
base::Vec2 Backend::toStage(double x, double y) const {
    int ww = 1, wh = 1, pw = 1, ph = 1;
    if (window_) SDL_GetWindowSize(window_, &ww, &wh);
    if (renderer_) {
        SDL_GetRendererOutputSize(renderer_, &pw, &ph);
    } else if (window_) {
        SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    }
    return letterbox().toStage({x * pw / std::max(ww, 1), y * ph / std::max(wh, 1)});
}

void Backend::pointerDown(clip::Scene& scene, base::Vec2 stage) {
    if (pointerDown_ || !letterbox().onStage(stage)) return;  // a press in a bar misses
    pointerDown_ = true;
    scene.pointerDown(stage);
}

void Backend::pointerMove(clip::Scene& scene, base::Vec2 stage) {
    scene.pointerMove(letterbox().clampToStage(stage));
}

void Backend::pointerUp(clip::Scene& scene, base::Vec2 stage) {
    if (!pointerDown_) return;
    pointerDown_ = false;
    scene.pointerUp(letterbox().clampToStage(stage));
}

void Backend::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (active) {
        events_.activate.dispatch();
    } else {
        events_.deactivate.dispatch();
    }
}

EventOutcome Backend::processEvent(const SDL_Event& e, clip::Scene& scene) {
    EventOutcome outcome;
    if (audio_->completionEvent() != 0 && e.type == audio_->completionEvent()) {
        if (PlaybackId id = audio_->completedBy(e)) events_.playbackComplete.dispatch(id);
        scene.endOfEvent();
        return outcome;
    }
    switch (e.type) {
        case SDL_QUIT:
            outcome.quit = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                    setActive(false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED:
                    setActive(true);
                    break;
                default:
                    break;
            }
            outcome.fullRedraw = e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                 e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                 e.window.event == SDL_WINDOWEVENT_RESTORED ||
                                 e.window.event == SDL_WINDOWEVENT_RESIZED;
            outcome.redraw = true;
            break;
        case SDL_KEYDOWN: {
            SDL_Keycode sym = e.key.keysym.sym;
            if (sym == SDLK_F11) {
                if (!e.key.repeat && window_) {
                    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                }
                break;
            }
            if (e.key.repeat) break;
            KeyEvent key;
            key.key = (sym == SDLK_ESCAPE || sym == SDLK_AC_BACK) ? Key::Back : Key::Other;
            key.code = static_cast<int>(sym);
            events_.keyDown.dispatch(key);
            // The back key's own default on a desktop is to do nothing: the window's
            // close button is the way out.
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                pointerDown(scene, toStage(e.button.x, e.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID)
                pointerMove(scene, toStage(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                pointerUp(scene, toStage(e.button.x, e.button.y));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int ww = 1, wh = 1;
            if (window_) SDL_GetWindowSize(window_, &ww, &wh);
            base::Vec2 stage = toStage(e.tfinger.x * ww, e.tfinger.y * wh);
            // The first finger down is the pointer until it lifts.
            if (e.type == SDL_FINGERDOWN && !finger_) {
                finger_ = e.tfinger.fingerId;
                pointerDown(scene, stage);
            } else if (finger_ && *finger_ == e.tfinger.fingerId) {
                if (e.type == SDL_FINGERMOTION) pointerMove(scene, stage);
                if (e.type == SDL_FINGERUP) {
                    pointerUp(scene, stage);
                    finger_.reset();
                }
            }
            break;
        }
        default:
            break;
    }
    scene.endOfEvent();
    return outcome;
}

}  // namespace platform::sdl
