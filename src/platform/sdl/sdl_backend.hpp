// SPDX-License-Identifier: MIT
#pragma once

// The platform services of the desktop game on SDL2: wall clock, random numbers, the
// mixer, links through the system's handler, the save record under the per-user data
// folder, the window's facts and the application itself. Web views: none.

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "platform/platform.hpp"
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

    /// The window whose drawable size is reported as the screen's visible bounds.
    void setWindow(SDL_Window* window) { window_ = window; }
    /// Handles an SDL event that is the backend's own (a sound's completion), on the
    /// event thread: dispatches it to the game and returns true.
    bool handleEvent(const SDL_Event& event);
    /// Whether the game asked to end.
    [[nodiscard]] bool quitRequested() const { return quit_; }
    /// Waits until every flush made so far is on disk.
    void drainSaves() { writer_.drain(); }
    [[nodiscard]] const std::filesystem::path& saveFolder() const { return saveFolder_; }
    [[nodiscard]] MixerAudio& audio() { return *audio_; }

private:
    class ClockImpl;
    class RandomImpl;
    class WebViewsImpl;
    class LinksImpl;
    class StorageImpl;
    class AppImpl;
    class DeviceImpl;

    BackendDef def_;
    SDL_Window* window_ = nullptr;
    bool quit_ = false;
    std::filesystem::path saveFolder_;
    SaveWriter writer_;
    Events events_;
    std::unique_ptr<ClockImpl> clock_;
    std::unique_ptr<RandomImpl> random_;
    std::unique_ptr<MixerAudio> audio_;
    std::unique_ptr<WebViewsImpl> web_;
    std::unique_ptr<LinksImpl> links_;
    std::unique_ptr<StorageImpl> storage_;
    std::unique_ptr<AppImpl> app_;
    std::unique_ptr<DeviceImpl> device_;
    std::unique_ptr<Services> services_;
};

}  // namespace platform::sdl
