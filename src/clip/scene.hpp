// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "clip/clip_def.hpp"

namespace clip {

/// Where content problems found in play go (a missing part, an unknown label), one line
/// each, e.g. "clip 'game1/dBox' (CardboardBox): no child 'hitMc'". The default writes
/// "mirudan: " and the line on stderr; a test can capture them instead.
using ProblemSink = std::function<void(const std::string& line)>;

/// Creates the controller of a newly created clip from its definition's
/// `controller` name; returns null for none. Runs before the clip's frame-1 action.
using ControllerFactory = std::function<std::unique_ptr<Controller>(Clip&)>;

/// The stage: the clip tree, the pointer, the clock and timers, and the tick.
/// Owns the root clip. Event thread only.
///
/// One tick (see docs/ticks.md):
///   1. every playing clip's playhead moves one frame on (tree order, parents first;
///      a clip on its last frame goes back to frame 1), and the frames entered are queued;
///   2. the queue is run in order: for each clip still in the tree, its children are
///      synced to the new frame (new children run their frame-1 actions at once) and the
///      frame's action runs;
///   3. every tick handler runs, in registration order over the whole scene.
/// Removed clips are detached at once (no further ticks or pointer events) and freed
/// when the current event has been handled.
class Scene {
public:
    Scene(const Library& library, ControllerFactory factory, double stageWidth = 640,
          double stageHeight = 960);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    /// Creates the root clip from a definition id (replacing any root) and enters its frame 1.
    Clip& createRoot(const std::string& defId);
    [[nodiscard]] Clip* root() const;
    [[nodiscard]] const Library& library() const;

    [[nodiscard]] double stageWidth() const;
    [[nodiscard]] double stageHeight() const;
    void setStageSize(double w, double h);

    // ---- events from the loop (each is one event; garbage is freed at its end)
    void tick();
    [[nodiscard]] long long tickCount() const;
    /// A number that changes whenever anything the tree shows may have changed: a frame
    /// entered, a clip placed, moved, faded, shown, hidden, added or removed. The same
    /// number means the same picture, so a renderer can skip an unchanged frame.
    [[nodiscard]] std::uint64_t lookRevision() const;
    void pointerDown(Vec2 stage);
    void pointerMove(Vec2 stage);
    void pointerUp(Vec2 stage);
    /// Moves the clock on to `ms`, firing every timer that falls due on the way, in
    /// order of due time (then of starting). Time never goes back.
    void advanceClockTo(double ms);
    [[nodiscard]] double now() const;
    /// Frees removed clips; call after handling any event that does not come through
    /// the calls above (the platform's own events).
    void endOfEvent();

    // ---- pointer
    [[nodiscard]] Vec2 pointer() const;
    [[nodiscard]] bool pointerIsDown() const;
    /// A press or a release anywhere on the stage; runs after the clip handlers of the same
    /// event (clip handlers bubble from the topmost clip under the pointer up to the root).
    [[nodiscard]] Subscription onStagePress(std::function<void(const PointerEvent&)> handler);
    [[nodiscard]] Subscription onStageRelease(std::function<void(const PointerEvent&)> handler);
    /// The topmost visible clip with pointer handlers under a stage point, or null.
    /// Disabled clips (or clips inside one) are passed over: this is the first clip that
    /// a press there would reach.
    [[nodiscard]] Clip* pointerTargetAt(Vec2 stage) const;

    // ---- content problems
    /// Replaces the sink (empty: the default); returns the one it replaces.
    ProblemSink setProblemSink(ProblemSink sink);
    /// Reports a problem of `clip`'s content: "clip '<path>' (<definition>[, <controller>]):
    /// <what>". The same line is given once per scene.
    void reportProblem(const Clip& clip, const std::string& what);

    struct Impl;
    [[nodiscard]] Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace clip
