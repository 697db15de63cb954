// SPDX-License-Identifier: MIT
#pragma once

// The platform services of the desktop game on SDL2: wall clock, random numbers, the
// mixer, links through the system's handler, the save record under the per-user data
// folder, the window's facts and the application itself; the web views that main wires in
// (setWebViews), else none. It is also
// the one place where SDL's events become the game's (processEvent).

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "clip/scene.hpp"
#include "letterbox.hpp"
#include "platform/platform.hpp"
#include "platform/system_services.hpp"
#include "sdl_audio.hpp"
#include "sdl_save_writer.hpp"

namespace platform::sdl {

/// How the backend is set up.
struct BackendDef {
    std::string appId = "com.example.mirudan";
    /// Where the record files live; empty: SDL's per-user data folder for the app ID.
    std::filesystem::path saveFolder;
    /// The content's sounds (name -> file) and the folder relative names are found in.
    std::map<std::string, std::string> sounds;
    std::filesystem::path soundDir;
    double stageWidth = 640, stageHeight = 960;
    /// Open the mixer; off, every play returns 0 at once.
    bool audio = true;
};

/// What an SDL event asks of the loop, beyond what processEvent did itself.
struct EventOutcome {
    bool quit = false;        ///< the window was closed
    bool redraw = false;      ///< the window changed: draw again
    bool fullRedraw = false;  ///< the window's pixels were lost (resized, exposed, restored)
};

/// Owns every service and hands them out as platform::Services. SDL's video must be
/// initialised before, and the backend destroyed before SDL_Quit. Event thread.
class Backend {
public:
    explicit Backend(BackendDef def);
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    /// Writes every flushed record to disk before returning.
    ~Backend();

    [[nodiscard]] Services& services() { return *services_; }
    [[nodiscard]] Events& events() { return events_; }

    /// The window whose drawable size is reported as the screen's visible bounds and
    /// whose input processEvent translates; `renderer`, when given, is the drawable whose
    /// pixels the stage is letterboxed into (else the window's own pixels).
    void setWindow(SDL_Window* window, SDL_Renderer* renderer = nullptr);

    /// The window's X11 id, or 0 when it is not an X11 window.
    [[nodiscard]] unsigned long x11Window() const;
    /// The embedded web views to hand the game, owned by the caller and outliving the
    /// game; null (the default): none, and the game shows no ads.
    void setWebViews(WebViews* views);
    /// Web views still on their way: the first use of the game's web views before
    /// setWebViews calls `ready` once (which is expected to set them) and then goes on.
    /// Null: none pending.
    void setWebViewsPending(std::function<void()> ready);
    /// The game's own copy of the site ("127.0.0.1:PORT") and the public site host: links
    /// to the first are opened on the second. Set before the game starts.
    void setOwnSite(std::string ownHost, std::string publicHost);

    /// Translates one SDL event into the game's, as one event, on the event thread:
    ///   - the left mouse button and the first finger down are the pointer, in stage units
    ///     through the letterbox (a press in a bar misses the stage; a move or release
    ///     outside it is clamped to its edge), sent to `scene`;
    ///   - Escape and the Android back key are Key::Back, other keys Key::Other, sent as
    ///     Events::keyDown (repeats dropped); F11 toggles fullscreen;
    ///   - focus lost or minimised is Events::deactivate, focus gained or restored
    ///     Events::activate (each once per change);
    ///   - a sound's completion is Events::playbackComplete.
    /// Ends the event (Scene::endOfEvent). Everything else is ignored. Call it for every
    /// event the loop takes from SDL, before the ticks of the same pass.
    EventOutcome processEvent(const SDL_Event& event, clip::Scene& scene);

    /// Where the stage sits in the drawable now.
    [[nodiscard]] render::Letterbox letterbox() const;
    /// Whether the game asked to end.
    [[nodiscard]] bool quitRequested() const { return quit_; }
    [[nodiscard]] const std::filesystem::path& saveFolder() const { return saveFolder_; }
    /// Whether some progress is not being saved: the record could not be read, is not a
    /// record file, or a flush failed. Event thread.
    [[nodiscard]] bool progressUnsaved() const;
    [[nodiscard]] MixerAudio& audio() { return *audio_; }

private:
    class WebViewsImpl;
    class LinksImpl;
    class StorageImpl;
    class AppImpl;
    class DeviceImpl;

    [[nodiscard]] base::Vec2 toStage(double windowX, double windowY) const;
    void pointerDown(clip::Scene& scene, base::Vec2 stage);
    void pointerMove(clip::Scene& scene, base::Vec2 stage);
    void pointerUp(clip::Scene& scene, base::Vec2 stage);
    void setActive(bool active);

    BackendDef def_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool quit_ = false;
    bool active_ = true;
    bool pointerDown_ = false;
    std::optional<SDL_FingerID> finger_;  ///< the finger that is the pointer until it lifts
    std::filesystem::path saveFolder_;
    SaveWriter writer_;
    Events events_;
    SystemClock clock_;
    SystemRandom random_;
    std::unique_ptr<MixerAudio> audio_;
    std::unique_ptr<WebViewsImpl> web_;
    std::unique_ptr<LinksImpl> links_;
    std::unique_ptr<StorageImpl> storage_;
    std::unique_ptr<AppImpl> app_;
    std::unique_ptr<DeviceImpl> device_;
    std::unique_ptr<Services> services_;
};

}  // namespace platform::sdl
