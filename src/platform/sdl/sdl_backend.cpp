// SPDX-License-Identifier: MIT
#include "sdl_backend.hpp"

#include <chrono>
#include <cstdio>

#include "platform/store/file_record.hpp"

namespace platform::sdl {

class Backend::ClockImpl : public Clock {
public:
    std::int64_t epochMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
};

class Backend::RandomImpl : public Random {
public:
    double next() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

private:
    std::mt19937_64 engine_{std::random_device{}()};
};

// No embedded web views on the desktop: the game treats the device as one without.
class Backend::WebViewsImpl : public WebViews {
public:
    bool available() override { return false; }
    ViewId create() override { return next_++; }
    void attach(ViewId) override {}
    void setViewport(ViewId, std::optional<Viewport>) override {}
    void load(ViewId, const std::string&) override {}
    void reload(ViewId) override {}
    void dispose(ViewId) override {}

private:
    ViewId next_ = 1;
};

class Backend::LinksImpl : public Links {
public:
    void open(const std::string& url, std::optional<std::string>) override {
        // On Linux this succeeds once xdg-open has started, whatever becomes of the URL.
        if (SDL_OpenURL(url.c_str()) != 0)
            std::fprintf(stderr, "mirudan: cannot open link '%s': %s\n", url.c_str(),
                         SDL_GetError());
    }
};

class Backend::StorageImpl : public Storage {
public:
    StorageImpl(std::filesystem::path folder, SaveWriter& writer)
        : folder_(std::move(folder)), writer_(writer) {}
    Record& open(const std::string& name) override {
        auto it = records_.find(name);
        if (it == records_.end()) {
            auto writer = [this](const std::filesystem::path& path, std::string bytes) {
                if (!folder_.empty()) writer_.post(path, std::move(bytes));
            };
            std::filesystem::path path =
                folder_.empty() ? std::filesystem::path{} : store::recordFileFor(folder_, name);
            it = records_.emplace(name, std::make_unique<store::FileRecord>(path, writer)).first;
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
    clock_ = std::make_unique<ClockImpl>();
    random_ = std::make_unique<RandomImpl>();
    audio_ = std::make_unique<MixerAudio>(
        def_.audio ? def_.sounds : std::map<std::string, std::string>{}, def_.soundDir, def_.audio);
    web_ = std::make_unique<WebViewsImpl>();
    links_ = std::make_unique<LinksImpl>();
    storage_ = std::make_unique<StorageImpl>(saveFolder_, writer_);
    app_ = std::make_unique<AppImpl>(def_.appId, quit_);
    device_ = std::make_unique<DeviceImpl>(window_, Size{def_.stageWidth, def_.stageHeight});
    services_ = std::make_unique<Services>(
        Services{*clock_, *random_, *audio_, *web_, *links_, *storage_, *app_, *device_, events_});
}

Backend::~Backend() {
    audio_.reset();
    writer_.drain();
}

bool Backend::handleEvent(const SDL_Event& event) {
    if (audio_->completionEvent() == 0 || event.type != audio_->completionEvent()) return false;
    if (PlaybackId id = audio_->completedBy(event)) events_.playbackComplete.dispatch(id);
    return true;
}

}  // namespace platform::sdl
