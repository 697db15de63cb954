// SPDX-License-Identifier: MIT
#pragma once

// The platform services of the browser build, on the page's APIs through the JS glue
// of web_glue.js: the wall clock, Web Audio, the record in localStorage, iframes as
// web views, links in new tabs, the window's facts and the page's end.

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "platform/platform.hpp"
#include "platform/store/file_record.hpp"
#include "platform/system_services.hpp"

namespace platform::web {

/// The record's value in localStorage: the text of the desktop's record file, written
/// whole by one setItem at every flush. A value that does not read back is kept under
/// another key ("<key>.corrupt-<UTC time>") and the record starts empty. Event thread.
class StoredRecord : public store::MemoryRecord {
public:
    explicit StoredRecord(std::string key);
    void flush() override;

    [[nodiscard]] const std::string& storageKey() const { return key_; }
    /// Where a broken value was kept; empty when there was none.
    [[nodiscard]] const std::string& setAside() const { return setAside_; }
    /// Whether progress is not reaching storage: a write failed, or the stored value is a
    /// newer game's record, which is left alone.
    [[nodiscard]] bool unsaved() const { return refused_ || failed_; }

private:
    std::string key_;
    std::string setAside_;
    bool refused_ = false;
    bool failing_ = false;  // the last write failed
    bool failed_ = false;   // a write has failed since the launch
};

/// How the backend is set up.
struct BackendDef {
    std::string appId = "com.example.mirudan";
    double stageWidth = 640, stageHeight = 960;
};

/// The game's area of the page as last measured.
struct PageArea {
    double cssWidth = 0, cssHeight = 0;  // CSS pixels, inside the safe areas
    double pixelRatio = 1;
    double screenWidth = 0, screenHeight = 0;  // device pixels
};

/// Owns every service and hands them out as platform::Services. Event thread.
class Backend {
public:
    explicit Backend(BackendDef def);
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    ~Backend();

    [[nodiscard]] Services& services() { return *services_; }
    [[nodiscard]] Events& events() { return events_; }
    /// Measures the game's area of the page again (after a resize).
    const PageArea& measure();
    [[nodiscard]] const PageArea& area() const { return area_; }
    /// Whether the game asked to end.
    [[nodiscard]] bool quitRequested() const { return quit_; }

    /// A playback the browser finished: reported to the game unless it was stopped.
    void playbackEnded(PlaybackId id);
    /// Whether some record's progress is not reaching storage (see StoredRecord::unsaved).
    [[nodiscard]] bool progressUnsaved() const;
    /// Whether the playback is still playing as far as the game knows.
    [[nodiscard]] bool playing(PlaybackId id) const;

private:
    class AudioImpl;
    class WebViewsImpl;
    class LinksImpl;
    class StorageImpl;
    class AppImpl;
    class DeviceImpl;

    BackendDef def_;
    PageArea area_;
    bool quit_ = false;
    Events events_;
    SystemClock clock_;
    SystemRandom random_;
    std::unique_ptr<AudioImpl> audio_;
    std::unique_ptr<WebViewsImpl> web_;
    std::unique_ptr<LinksImpl> links_;
    std::unique_ptr<StorageImpl> storage_;
    std::unique_ptr<AppImpl> app_;
    std::unique_ptr<DeviceImpl> device_;
    std::unique_ptr<Services> services_;
};

}  // namespace platform::web
