// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.hpp"
#include "base/subscription.hpp"
#include "clip/clip_def.hpp"

namespace clip {

using base::Affine;
using base::Subscription;

class Scene;
class Clip;

/// A class's identity that needs no definition of the class: controllers and the parts
/// that want them are matched by it (clip/parts.hpp).
using TypeTag = const void*;
template <class T>
inline constexpr char kTypeTagOf = 0;
template <class T>
[[nodiscard]] constexpr TypeTag typeTag() {
    return &kTypeTagOf<T>;
}
/// T's unqualified name ("GameScreen"), for messages; T may be incomplete.
template <class T>
[[nodiscard]] constexpr std::string_view typeNameOf() {
    std::string_view f = __PRETTY_FUNCTION__;
    auto from = f.find("T = ");
    if (from == std::string_view::npos) return "?";
    f.remove_prefix(from + 4);
    f = f.substr(0, f.find_first_of(";]"));
    auto colon = f.rfind("::");
    return colon == std::string_view::npos ? f : f.substr(colon + 2);
}

/// A pointer event as a clip handler sees it.
struct PointerEvent {
    Vec2 stage;    // position in stage coordinates
    Clip* target;  // the clip the handler was registered on (null for stage handlers)
};

/// Logic bound to one clip at its creation; owned by the clip and destroyed with it,
/// so every subscription it holds goes with it.
///
/// Life: made when its clip joins the tree (before the clip's frame 1); `exit()` when the
/// clip leaves the tree, at once, before anything else of that change runs (the next
/// screen's first frame, say); destroyed when the event that removed it has been handled.
class Controller {
public:
    explicit Controller(Clip& clip) : clip_(clip) {}
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    virtual ~Controller() = default;
    [[nodiscard]] Clip& clip() const { return clip_; }

    /// The clip has left the tree: close what the controller shows outside it (web views,
    /// sounds). It must not change the tree. Children exit before their parent.
    virtual void exit() {}

    /// Which class this is, as made by makeController (null otherwise).
    [[nodiscard]] TypeTag typeTag() const { return typeTag_; }

private:
    template <class T, class... Args>
    friend std::unique_ptr<Controller> makeController(Args&&... args);
    Clip& clip_;
    TypeTag typeTag_ = nullptr;
};

/// Makes a controller of class T and tags it with its class, so parts can ask for it.
template <class T, class... Args>
[[nodiscard]] std::unique_ptr<Controller> makeController(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    c->typeTag_ = typeTag<T>();
    return c;
}

/// A node of the scene tree: frames from 1, labels, a playhead, a transform and
/// named children that its definition places on its frames. Owned by its parent
/// (the root by the Scene). Event thread only.
class Clip {
public:
    Clip(Scene& scene, const ClipDef& def, Clip* parent, std::string name);
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;
    ~Clip();

    // ---- identity and tree
    [[nodiscard]] const ClipDef& def() const { return *def_; }
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] Clip* parent() const { return parent_; }
    [[nodiscard]] Scene& scene() const { return *scene_; }
    /// Path from the root's children down, e.g. "game1/pauseBtn".
    [[nodiscard]] std::string path() const;
    /// A child placed under `name` that exists on the current frame, or null.
    [[nodiscard]] Clip* child(std::string_view name) const;
    /// Follows a '/'-separated path of child names; null when any step is missing.
    [[nodiscard]] Clip* find(std::string_view path) const;
    /// Children in drawing order (bottom first).
    [[nodiscard]] const std::vector<std::unique_ptr<Clip>>& children() const { return children_; }
    /// Calls `visit` for each layer on the current frame, bottom to top, with the child
    /// created from it (instance layers) or null (graphic layers). For drawing.
    void forEachLayer(const std::function<void(const Layer&, Clip*)>& visit) const;
    /// False once the clip has been removed from the tree (it may still be in memory
    /// until the current event has been handled).
    [[nodiscard]] bool alive() const { return alive_; }
    /// A number no other clip of this process has had: what caches of clips are keyed by.
    [[nodiscard]] std::uint64_t serial() const { return serial_; }
    /// The scene's look revision (Scene::lookRevision) at the latest change to what this
    /// clip shows in its own space: its frame, props or visibility, or anything of a clip
    /// inside it. Its own transform and alpha count for its parent, not for it.
    [[nodiscard]] std::uint64_t lookRevision() const { return look_; }

    /// A controller parameter: one set by `setProp`, else the instance's layer props, else
    /// the definition's.
    [[nodiscard]] std::optional<std::string> prop(const std::string& key) const;
    /// Sets a parameter on this clip alone, read before the layout's; for what the clip
    /// shows (a text's `{key}`), as a controller learns it. Event thread only.
    void setProp(const std::string& key, std::string value);

    // ---- controller
    /// Binds the controller; called once by the scene's factory at creation.
    void setController(std::unique_ptr<Controller> controller);
    [[nodiscard]] Controller* controller() const { return controller_.get(); }
    template <class C>
    [[nodiscard]] C* controllerAs() const {
        return dynamic_cast<C*>(controller_.get());
    }

    // ---- timeline
    [[nodiscard]] int currentFrame() const { return frame_; }
    [[nodiscard]] int totalFrames() const { return def_->frameCount; }
    [[nodiscard]] bool isPlaying() const { return playing_; }
    /// The label of the current frame, if it carries one.
    [[nodiscard]] std::optional<std::string> currentLabel() const;
    void play() { playing_ = true; }
    void stop() { playing_ = false; }
    /// Go to a frame (clamped to 1..totalFrames): children not on the new frame are
    /// removed, new ones are created (each runs its frame-1 action at once), then the
    /// frame's own action runs. Going to the frame already shown does nothing.
    void gotoAndStop(int frame);
    void gotoAndPlay(int frame);
    /// As above by label. An unknown label warns once on stderr, leaves the playhead
    /// where it was and returns false.
    bool gotoAndStop(std::string_view label);
    bool gotoAndPlay(std::string_view label);
    /// Stops and enters the frame shown afresh: the children placed on this frame alone leave
    /// and are made again (children of layers that span other frames too stay), then the
    /// frame's action runs. What going to a frame does when asked for the frame shown.
    void reenterFrame();
    /// One frame on and stop; stays on the last frame.
    void nextFrame();
    /// Registers the action for a frame; replaces an earlier one. Registering the
    /// action of the current frame does not run it.
    void setFrameAction(int frame, std::function<void()> action);

    // ---- transform (the clip's own, in its parent's space)
    [[nodiscard]] const base::Transform& transform() const { return transform_; }
    [[nodiscard]] double x() const { return transform_.x; }
    [[nodiscard]] double y() const { return transform_.y; }
    [[nodiscard]] double rotation() const { return transform_.rotation; }
    /// Setting a property from code takes it out of the timeline's hands: later
    /// keyframes of the parent no longer change that property.
    void setPosition(double x, double y);
    void setRotation(double degrees);
    void setScale(double sx, double sy);
    [[nodiscard]] double alpha() const { return alpha_; }
    [[nodiscard]] bool visible() const { return visible_; }
    void setVisible(bool v);
    /// A disabled clip (and everything inside it) gets no pointer events.
    [[nodiscard]] bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }

    // ---- geometry
    /// Own space to stage space, through every parent's transform.
    [[nodiscard]] Affine worldMatrix() const;
    /// Stage point in this clip's own coordinates.
    [[nodiscard]] Vec2 globalToLocal(Vec2 stage) const;
    /// The axis-aligned rectangle, on the stage, of everything drawn inside the clip.
    [[nodiscard]] Rect worldBounds() const;
    /// The contact test: the two clips' world bounds intersect.
    [[nodiscard]] bool touches(const Clip& other) const;
    /// The exact test: the stage point lies on anything drawn inside the clip,
    /// its children included. Invisible clips draw nothing.
    [[nodiscard]] bool hitTestPoint(Vec2 stage) const;

    // ---- handlers (each subscription unregisters when destroyed)
    [[nodiscard]] Subscription onTick(std::function<void()> handler);
    [[nodiscard]] Subscription onPress(std::function<void(const PointerEvent&)> handler);
    [[nodiscard]] Subscription onRelease(std::function<void(const PointerEvent&)> handler);
    /// A press and a release both on this clip.
    [[nodiscard]] Subscription onClick(std::function<void(const PointerEvent&)> handler);
    /// The pointer moved off this clip (pressed or not).
    [[nodiscard]] Subscription onRollOut(std::function<void(const PointerEvent&)> handler);
    [[nodiscard]] bool hasPointerHandlers() const;

private:
    // Everything below is the runtime's own and may change freely.
    friend class Scene;
    friend class ChildSlot;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Scene* scene_;
    const ClipDef* def_;
    Clip* parent_;
    std::string name_;
    int frame_ = 0;  // 0 until the first frame is entered
    bool playing_ = true;
    bool alive_ = true;
    std::uint64_t serial_;
    std::uint64_t look_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    double alpha_ = 1;
    base::Transform transform_;
    std::unique_ptr<Controller> controller_;
    std::vector<std::unique_ptr<Clip>> children_;
};

}  // namespace clip
