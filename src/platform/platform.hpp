// SPDX-License-Identifier: MIT
#pragma once

// The services the game asks of the device, one interface per kind, and the hub
// through which a backend delivers the device's events. Only main wires a backend in.
// Every call is made on the event thread; backends that learn of something on another
// thread post it to their own event queue and deliver it from there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/subscription.hpp"

namespace platform {

using base::HandlerList;
using base::Subscription;

/// Wall-clock time. Event thread.
class Clock {
public:
    virtual ~Clock() = default;
    /// Milliseconds since the Unix epoch.
    [[nodiscard]] virtual std::int64_t epochMs() = 0;
};

/// Uniform random numbers. Event thread.
class Random {
public:
    virtual ~Random() = default;
    /// A number from 0 up to but not including 1.
    [[nodiscard]] virtual double next() = 0;
};

/// The id of one playback; never reused within a launch. 0 is no playback.
using PlaybackId = std::uint64_t;

/// Sound playback with a master volume. Event thread.
class Audio {
public:
    virtual ~Audio() = default;
    /// Plays the named sound ("ClickSE", "Jin", "Scream", "Bgm") from `offsetMs`,
    /// `loops` times in all (0 and 1 both mean once). Completion is reported through
    /// Events::playbackComplete. Returns 0 when nothing could be started.
    virtual PlaybackId play(std::string_view sound, double offsetMs, int loops) = 0;
    /// Stops a playback; unknown or finished ids are ignored. No completion follows.
    virtual void stop(PlaybackId id) = 0;
    /// The factor 0..1 applied last to everything, playing sounds included.
    virtual void setMasterVolume(double volume) = 0;
    /// Mix with other apps' audio instead of interrupting it.
    virtual void setAmbientMode() = 0;
};

/// The rectangle a web view is shown in, in the platform's view coordinates.
struct Viewport {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

/// The id of one platform web view; never reused within a launch.
using ViewId = std::uint64_t;

/// Embedded web views. Event thread. Events come through Events.
class WebViews {
public:
    virtual ~WebViews() = default;
    /// Whether this device has an embedded web view at all.
    [[nodiscard]] virtual bool available() = 0;
    virtual ViewId create() = 0;
    virtual void attach(ViewId id) = 0;
    /// Sets the viewport, or none (the view then shows nowhere).
    virtual void setViewport(ViewId id, std::optional<Viewport> viewport) = 0;
    virtual void load(ViewId id, const std::string& url) = 0;
    virtual void reload(ViewId id) = 0;
    virtual void dispose(ViewId id) = 0;
};

/// Hands URLs to the system's handler (the browser, or the app for the URL's scheme).
class Links {
public:
    virtual ~Links() = default;
    /// Returns at once; what becomes of the URL is not reported.
    virtual void open(const std::string& url, std::optional<std::string> windowTarget) = 0;
};

/// A stored value: an integer, a real number or a flag.
using Value = std::variant<std::int32_t, double, bool>;

/// One persisted key-value record. Event thread.
class Record {
public:
    virtual ~Record() = default;
    [[nodiscard]] virtual std::optional<Value> get(const std::string& key) = 0;
    virtual void set(const std::string& key, Value value) = 0;
    /// Writes the record through to storage.
    virtual void flush() = 0;
};

/// The device's key-value storage. Event thread.
class Storage {
public:
    virtual ~Storage() = default;
    /// The record of that name; every opening within a launch yields the same record.
    virtual Record& open(const std::string& name) = 0;
};

/// Key codes the game cares about.
enum class Key { Back, Other };

/// A key-down event whose default handling the game may cancel.
struct KeyEvent {
    Key key = Key::Other;
    int code = 0;  // the platform's own code
    bool defaultCancelled = false;
    void cancelDefault() { defaultCancelled = true; }
};

/// A web view's location-changing event, cancellable.
struct LocationChange {
    ViewId view = 0;
    std::string url;
    bool cancelled = false;
    void cancel() { cancelled = true; }
};

/// The application itself. Event thread.
class App {
public:
    virtual ~App() = default;
    [[nodiscard]] virtual std::string appId() = 0;
    /// Ends the application at once (the loop stops after the current event).
    virtual void quit() = 0;
};

struct Size {
    double width = 0, height = 0;
};

/// Device information. Event thread.
class Device {
public:
    virtual ~Device() = default;
    /// The main screen's visible bounds, in the platform's view units.
    [[nodiscard]] virtual Size visibleBounds() = 0;
    /// The screen's resolution in pixels.
    [[nodiscard]] virtual Size resolution() = 0;
    /// The device maker / platform string ("iOS", "Android", "Linux", ...).
    [[nodiscard]] virtual std::string maker() = 0;
    /// The stage size the platform reports (640 x 960 when the content is shown).
    [[nodiscard]] virtual Size stageSize() = 0;
};

/// The device's events, delivered by the backend on the event thread.
struct Events {
    HandlerList<> activate;
    HandlerList<> deactivate;
    HandlerList<KeyEvent&> keyDown;
    HandlerList<PlaybackId> playbackComplete;
    HandlerList<ViewId> webLoadComplete;
    HandlerList<ViewId> webLoadError;
    HandlerList<LocationChange&> webLocationChanging;
};

/// Everything the game may ask of the platform. The backend owns the objects.
struct Services {
    Clock& clock;
    Random& random;
    Audio& audio;
    WebViews& web;
    Links& links;
    Storage& storage;
    App& app;
    Device& device;
    Events& events;
};

}  // namespace platform
