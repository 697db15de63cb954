// SPDX-License-Identifier: MIT
#pragma once

// The headless loop: one game on one headless backend, driven tick by tick and event
// by event from a test or a script. After every event it frees removed clips, writes
// navigation into the trace and checks that no web view outlives its screen.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "clip/clip_def.hpp"
#include "clip/scene.hpp"
#include "clip/tick_step.hpp"
#include "game/context.hpp"
#include "game/game.hpp"
#include "platform/headless/backend.hpp"

namespace game {
class AppRoot;
}

namespace runner {

/// What the session plays at: the content's frame rate and stage size and the build
/// settings of the game.
struct SessionDef {
    double frameRate = 60;
    double stageWidth = 640;
    double stageHeight = 960;
    game::Settings settings{};
};

/// A web view left open by a screen, window or dialog that went away.
struct Leak {
    long long tick = 0;
    platform::ViewId view = 0;
    std::string openedUnder;  ///< the screen label shown when the view was created
    std::string now;          ///< the label shown when the leak was found
    /// "navigation", "exit dialog closed", "hidden" (an open view shown nowhere while the
    /// exit dialog is at rest), or "used after dispose" (a call on a view
    /// that was closed: something that should have gone with it, a refresh timer say,
    /// is still running)
    std::string why;
};

/// JSON text with numbers written the way the trace writes them (1800, not 1800.0;
/// NaN as "NaN"), so a state line reads like the other lines.
[[nodiscard]] std::string traceJson(const nlohmann::ordered_json& value);

/// One game on one backend. Both the library and the backend must outlive the session.
/// Event thread only. Calling an event before start() is a misuse (std::logic_error).
/// Once the game has quit, events and ticks do nothing.
class Session {
public:
    Session(const clip::Library& library, platform::headless::Backend& backend,
            SessionDef def = {});
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    /// Creates the game on the backend's current device values and enters the root's
    /// first frame (the boot clip). Only once.
    void start();
    [[nodiscard]] bool started() const { return game_ != nullptr; }

    [[nodiscard]] game::Game& game();
    [[nodiscard]] clip::Scene& scene() { return game().scene(); }
    /// The root's controller; null before start().
    [[nodiscard]] game::AppRoot* root() const;
    [[nodiscard]] platform::headless::Backend& backend() { return backend_; }
    [[nodiscard]] const SessionDef& def() const { return def_; }

    // ---- time: tick k happens at k * 1000 / frameRate ms of game time
    [[nodiscard]] long long ticks() const { return clock_.ticks(); }
    [[nodiscard]] double nowMs() const;
    /// Runs `n` ticks, each the shared tick step (clip/tick_step.hpp) after moving the clock
    /// to its time (due timers and playback completions fire on the way, in time order).
    void advanceTicks(long long n);
    /// Moves the clock on by `ms`: every whole tick that falls due, then the clock to the
    /// exact target.
    void advanceMs(double ms);
    /// Ticks until `label` is shown, at most `maxTicks`; returns whether it was reached.
    bool runUntilLabel(std::string_view label, long long maxTicks);

    // ---- navigation
    /// AppRoot goes straight to a screen label ("game7"), as one event: the old screen's
    /// clips go, the new screen's run their first frame. False (nothing changes) for a
    /// label that is not a screen's. Replays and the stage solver start a stage this way.
    bool gotoLabel(std::string_view label);

    // ---- pointer, in stage coordinates
    void pointerDown(double x, double y);
    void pointerMove(double x, double y);
    void pointerUp(double x, double y);
    /// A stage point on the clip at `path` from the root ("game1/pauseBtn") where the
    /// pointer reaches that clip or one inside it. The error says why there is none.
    [[nodiscard]] std::optional<base::Vec2> pointOnClip(std::string_view path,
                                                        std::string* error = nullptr);
    /// Press, release, or press and release on the clip at `path`; nullopt on success,
    /// else the error (nothing is sent then).
    std::optional<std::string> pressClip(std::string_view path);
    std::optional<std::string> releaseClip(std::string_view path);
    std::optional<std::string> clickClip(std::string_view path);

    // ---- the device's events
    /// Returns whether the game cancelled the key's default action.
    bool key(platform::Key key, int code = 0);
    void activate();
    void deactivate();
    /// False when the view is not open.
    bool webLoadComplete(platform::ViewId view);
    bool webLoadError(platform::ViewId view);
    /// nullopt when the view is not open, else whether the game cancelled the change.
    std::optional<bool> webLocationChange(platform::ViewId view, const std::string& url);
    /// False when the playback is not live.
    bool completePlayback(platform::PlaybackId id);

    // ---- observing
    /// AppRoot's current label; empty before the title (the boot frame has none).
    [[nodiscard]] std::string label() const;
    /// The label, the run state, the app's record, open web views, live playbacks, the
    /// master volume and, when asked, the clip tree. Same run, same JSON.
    [[nodiscard]] nlohmann::ordered_json state(bool withTree = false) const;
    /// The clip tree under the root: name, definition, frame, label, children.
    [[nodiscard]] nlohmann::ordered_json clipTree() const;
    /// Web views found left open; each is also a "leak" trace line.
    [[nodiscard]] const std::vector<Leak>& leaks() const { return leaks_; }
    [[nodiscard]] bool quitRequested() const { return backend_.quitRequested(); }
    /// The screen label under which a view was created, if the session saw it created.
    [[nodiscard]] std::optional<std::string> viewOrigin(platform::ViewId view) const;

private:
    struct Origin {
        std::string label;
        bool byExitDialog = false;
    };
    void requireStarted(const char* what) const;
    bool stopped() const { return !game_ || backend_.quitRequested(); }
    void moveClockTo(double ms);
    void afterEvent();
    bool exitDialogOpen() const;

    const clip::Library& library_;
    platform::headless::Backend& backend_;
    SessionDef def_;
    std::unique_ptr<game::Game> game_;
    clip::TickClock clock_;
    clip::TickHooks tickHooks_;
    std::string label_;
    bool exitDialogWasOpen_ = false;
    std::map<platform::ViewId, Origin> origins_;
    std::vector<platform::ViewId> reported_;
    std::size_t staleSeen_ = 0;
    std::vector<Leak> leaks_;
};

}  // namespace runner
