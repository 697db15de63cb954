// SPDX-License-Identifier: MIT
#pragma once

// The headless backend: every platform service, deterministic, with a trace of each
// observable effect. Tests and the headless runner drive it; the session advances
// its clock and sends it the device's events.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/headless/trace.hpp"
#include "platform/platform.hpp"
#include "platform/store/file_record.hpp"

namespace platform::headless {

/// 2025-12-23 00:00:00 UTC: the wall clock at game time 0 unless set.
inline constexpr std::int64_t kDefaultEpochMs = 1766448000000;

#ifndef MIRUDAN_APP_ID
#define MIRUDAN_APP_ID "app"
#endif

/// Start values of a backend; everything can also be changed later.
struct BackendDef {
    std::string appId = MIRUDAN_APP_ID;  ///< the build setting, as the game has it
    std::uint64_t seed = 1;
    std::int64_t epochMs = kDefaultEpochMs;
};

/// One playback that has been started and has neither completed nor been stopped.
struct Playback {
    PlaybackId id = 0;
    std::string sound;
    double offsetMs = 0;
    int loops = 0;
    double startMs = 0;  ///< game time at play()
};

/// A web view as the game left it.
struct WebView {
    ViewId id = 0;
    bool attached = false;
    std::optional<Viewport> viewport;
    bool hidden = false;  ///< the last viewport it was given was none
    std::string url;      ///< last URL loaded or navigated to
    int loads = 0;
    int reloads = 0;
    bool disposed = false;
    long long createdAtTick = 0;
};

/// A URL handed to the system.
struct LinkOpen {
    std::string url;
    std::optional<std::string> target;
};

/// One record of the headless storage: in memory, optionally loaded from and written
/// back to a file at every flush. Event thread.
class HeadlessRecord : public Record {
public:
    [[nodiscard]] std::optional<Value> get(const std::string& key) override;
    void set(const std::string& key, Value value) override;
    void flush() override;

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] const std::map<std::string, Value, std::less<>>& values() const {
        return values_;
    }
    [[nodiscard]] int flushCount() const { return flushes_; }

private:
    friend class Backend;
    HeadlessRecord(class Backend& backend, std::string name)
        : backend_(backend), name_(std::move(name)) {}
    Backend& backend_;
    std::string name_;
    std::map<std::string, Value, std::less<>> values_;
    int flushes_ = 0;
    std::optional<std::filesystem::path> file_;
    bool failing_ = false;  // the last write to file_ failed (reported once)
};

/// Every platform service, in memory. Owns the Events hub. Event thread only.
/// Not copyable or movable: services() hands out references into it.
class Backend {
public:
    explicit Backend(BackendDef def = {});
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    ~Backend();

    /// The services to give the game; valid as long as the backend.
    [[nodiscard]] Services& services() { return *services_; }
    [[nodiscard]] Events& events() { return events_; }
    [[nodiscard]] Trace& trace() { return trace_; }

    // ---- clock: epochMs() = start epoch + game time, truncated to whole ms
    void setStartEpochMs(std::int64_t ms) { epochMs_ = ms; }
    /// Where the game time comes from (the scene's clock); 0 until set.
    void setGameTime(std::function<double()> now) { gameTime_ = std::move(now); }
    [[nodiscard]] double gameTimeMs() const { return gameTime_ ? gameTime_() : 0.0; }

    // ---- random
    void setSeed(std::uint64_t seed);

    // ---- audio
    /// Playbacks of `sound` complete by themselves after `ms` per loop (minus the
    /// offset) of game time. Unset: they complete only through completePlayback().
    void setSoundDuration(const std::string& sound, double ms);
    /// Ends a live playback and dispatches its completion. False if it is not live.
    bool completePlayback(PlaybackId id);
    /// The playback that completes by itself next (earliest game time, then lowest id)
    /// and when, if any.
    [[nodiscard]] std::optional<std::pair<double, PlaybackId>> nextCompletion() const;
    [[nodiscard]] const std::map<PlaybackId, Playback>& playbacks() const { return playbacks_; }
    /// The live playback of `sound` started last, if any.
    [[nodiscard]] std::optional<PlaybackId> lastPlaybackOf(const std::string& sound) const;
    [[nodiscard]] double masterVolume() const { return volume_; }
    [[nodiscard]] bool ambientMode() const { return ambient_; }

    // ---- web views
    void setWebViewsAvailable(bool available) { webAvailable_ = available; }
    /// Called with each new view's id right after it is created (the session notes
    /// which screen opened it).
    void setViewCreationObserver(std::function<void(ViewId)> observer) {
        viewCreated_ = std::move(observer);
    }
    /// The events of an open view. False (nothing sent) when the view is not open.
    bool webLoadComplete(ViewId id);
    bool webLoadError(ViewId id);
    /// Sends a location change; nullopt when the view is not open, else whether the
    /// game cancelled it. An uncancelled change navigates the view to `url`.
    std::optional<bool> webLocationChange(ViewId id, const std::string& url);
    /// Every view ever created, by id (disposed ones included).
    [[nodiscard]] const std::map<ViewId, WebView>& webViews() const { return views_; }
    /// Views not yet disposed, by id.
    [[nodiscard]] std::vector<const WebView*> openWebViews() const;
    /// The open view created last.
    [[nodiscard]] std::optional<ViewId> lastOpenView() const;
    /// The views of every call made on a disposed or unknown view, in order (a banner's
    /// refresh timer that outlived its view shows up here).
    [[nodiscard]] const std::vector<ViewId>& staleWebCalls() const { return staleWebCalls_; }

    // ---- links
    [[nodiscard]] const std::vector<LinkOpen>& links() const { return links_; }

    // ---- storage
    /// Binds the record `name` to a file: loads it now (store::load(): a broken record
    /// is set aside; what is wrong goes to `report`) and writes it back at every flush,
    /// unless the load says the file may not be written. Returns what load() found.
    store::Loaded bindRecordFile(const std::string& name, const std::filesystem::path& path,
                                 std::ostream& report,
                                 store::ForeignFile foreign = store::ForeignFile::SetAside);
    /// Replaces a record's values by those of a file (nothing is traced, nothing is
    /// bound). Returns what was wrong with the file, if anything; the record is then
    /// left as it was.
    std::optional<std::string> loadRecord(const std::string& name,
                                          const std::filesystem::path& path);
    /// Writes a record's current values to a file (nothing is traced): only a new file
    /// or one that holds a record already. Returns the error, if any.
    std::optional<std::string> saveRecord(const std::string& name,
                                          const std::filesystem::path& path);
    /// The record `name` (created empty if new), as storage.open() gives it.
    HeadlessRecord& record(const std::string& name);
    [[nodiscard]] const std::map<std::string, std::unique_ptr<HeadlessRecord>>& records() const {
        return records_;
    }

    // ---- app
    [[nodiscard]] const std::string& appId() const { return appId_; }
    [[nodiscard]] bool quitRequested() const { return quit_; }
    /// A new launch on the same device and storage (records, device values, random
    /// source and id counters carry on): the last launch's quit flag, live playbacks and
    /// open web views are gone. Writes a "relaunch" line. Call it between two sessions.
    void relaunch();

    // ---- device
    void setVisibleBounds(Size s) { visible_ = s; }
    void setResolution(Size s) { resolution_ = s; }
    void setMaker(std::string maker) { maker_ = std::move(maker); }
    void setStageSize(Size s) { stage_ = s; }
    [[nodiscard]] Size stageSize() const { return stage_; }

    // ---- the device's events
    void activate();
    void deactivate();
    /// Returns whether the game cancelled the key's default action.
    bool keyDown(Key key, int code = 0);

private:
    friend class HeadlessRecord;
    struct Services_;
    void write(const TraceLine& line) { trace_.write(line); }
    std::optional<WebView*> openView(ViewId id);

    Events events_;
    Trace trace_;
    std::unique_ptr<Services_> impl_;
    std::unique_ptr<Services> services_;

    std::int64_t epochMs_;
    std::function<double()> gameTime_;
    std::mt19937_64 random_;
    PlaybackId nextPlayback_ = 1;
    std::map<PlaybackId, Playback> playbacks_;
    std::map<std::string, double> durations_;
    double volume_ = 1;
    bool ambient_ = false;
    bool webAvailable_ = true;
    ViewId nextView_ = 1;
    std::map<ViewId, WebView> views_;
    std::function<void(ViewId)> viewCreated_;
    std::vector<ViewId> staleWebCalls_;
    std::vector<LinkOpen> links_;
    std::map<std::string, std::unique_ptr<HeadlessRecord>> records_;
    std::string appId_;
    bool quit_ = false;
    Size visible_{640, 960};
    Size resolution_{640, 960};
    std::string maker_ = "Headless";
    Size stage_{640, 960};
};

}  // namespace platform::headless
