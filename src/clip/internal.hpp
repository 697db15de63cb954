// SPDX-License-Identifier: MIT
// The runtime's own state behind the public headers. Only src/clip/*.cpp include this.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "clip/parts.hpp"
#include "clip/scene.hpp"
#include "clip/timer.hpp"

namespace clip {

/// Points whose axis-aligned box is the shape's drawn area (strokes included). Transforming
/// them and boxing the result gives a tight box for polygons and polylines under rotation.
std::vector<Vec2> shapeBoundPoints(const Shape& shape);

/// A rectangle outside which shapeContains is false (empty for text).
Rect shapeReach(const Shape& shape);

/// What a scene keeps of each shape it has measured: shapes never change.
struct ShapeFacts {
    std::vector<Vec2> boundPoints;  // shapeBoundPoints
    Rect box;                       // their box
    Rect reach;                     // shapeReach
};

/// The facts of the shapes of one definition, by layer and shape; null until measured.
struct DefFacts {
    std::vector<std::vector<const ShapeFacts*>> layers;
};

/// Writes one warning line on stderr.
void warn(const std::string& message);

/// A clip pointer with its life flag; the pointer may only be used while the flag is true.
struct ClipRef {
    Clip* clip = nullptr;
    std::shared_ptr<bool> alive;
    [[nodiscard]] bool live() const { return alive && *alive; }
};

struct Clip::Impl {
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    const Layer* layer = nullptr;  // the instance layer this clip came from; null for the root
    int layerIndex = -1;
    bool keysInOrder = false;   // keysInFrameOrder(*layer), found once
    DefFacts* facts = nullptr;  // the scene's facts of the definition, once asked
    std::map<int, std::function<void()>> frameActions;
    base::HandlerList<const PointerEvent&> press, release, click, rollOut;
    bool positionScripted = false;
    bool rotationScripted = false;
    bool scaleScripted = false;
    unsigned entries = 0;           // frame entries so far; a nested entry ends the outer one
    std::vector<ChildSlot*> slots;  // the controller's child parts, filled as children come and go
    std::map<std::string, std::string> props;  // set by setProp, before the layout's
    // worldBounds as last found, with the look revision and the world matrix it was found
    // at: the same two give the same box.
    struct Bounds {
        std::uint64_t look = 0;
        Affine matrix;
        Rect rect;
        bool known = false;
    } bounds;
    // The facts of shape `shape` of layer `layer` of c's definition, measured when first asked.
    static const ShapeFacts& shapeFacts(const Clip& c, std::size_t layer, std::size_t shape);
    // The facts of the shapes of one layer of c's definition, each null until measured.
    static std::vector<const ShapeFacts*>& layerFacts(const Clip& c, std::size_t layer);
    // The clip's own matrix. Without a turn it is a few products; a turn's sine and cosine
    // are found again only when the transform changes.
    Transform matrixFor;
    Affine matrix;
    bool matrixKnown = false;
    static Affine ownMatrix(const Clip& c) {
        if (c.transform_.rotation == 0) return c.transform_.matrix();
        auto& impl = *c.impl_;
        if (!impl.matrixKnown ||
            std::memcmp(&impl.matrixFor, &c.transform_, sizeof(Transform)) != 0) {
            impl.matrixFor = c.transform_;
            impl.matrix = c.transform_.matrix();
            impl.matrixKnown = true;
        }
        return impl.matrix;
    }
    // The label of the frame shown, found again only when the frame changes.
    int labelFrame = -1;
    const std::string* label = nullptr;
    // Playheads of `c` and everything inside it one frame on, parents first, into `moved`.
    struct Moved {
        ClipRef ref;
        int frame;
    };
    static void advancePlayheads(Clip& c, std::vector<Moved>& moved);

    // Frame entry: sync children to the current frame, then run its action.
    static void enterCurrentFrame(Clip& c);
    // Controller first, then frame 1 (unless the controller already moved the playhead).
    static void bindAndEnter(Clip& c);
    static void place(Clip& child, int parentFrame);
    // Dead at once, then every controller inside exits (children first) when `exit` is set.
    static void markDead(Clip& c, bool exit = true);
    static void exitAll(Clip& c);
    static void detachChild(Clip& parent, std::size_t index);
    static void createChild(Clip& parent, std::size_t layerIndex);
    static Clip* childForLayer(const Clip& c, int layerIndex);
    static bool effectivelyEnabled(const Clip& c);
    // Topmost clip under `stage` whose own graphics are hit, searching `c` with world matrix `m`.
    static Clip* pick(Clip& c, const base::Affine& m, Vec2 stage);
    static void gatherBounds(const Clip& c, const base::Affine& m, Rect& out);
    static ClipRef ref(Clip& c) { return {&c, c.impl_->alive}; }
    // What `c` shows changed: a new look revision for it and every clip above it.
    static void touch(Clip& c);
    // `c`'s transform or alpha changed: that is its parent's look.
    static void touchPlacement(Clip& c);
    // A prop of `c` changed: texts inside it may read it too.
    static void touchWithin(Clip& c);
    static std::uint64_t stamp(Clip* from, std::uint64_t look) {
        for (Clip* at = from; at && at->alive_; at = at->parent_) at->look_ = look;
        return look;
    }
};

struct Timer::State {
    Scene::Impl* scene = nullptr;  // null once the scene is gone
    double interval = 0;
    double step = 1;  // the interval actually used; never below 1 ms
    int repeat = 0;
    int count = 0;
    bool running = false;
    double due = 0;
    double started = 0;        // clock at the latest start
    long long sinceStart = 0;  // firings since then; due = started + (sinceStart + 1) * step,
                               // so long runs do not drift by summing the step
    std::uint64_t order = 0;   // start order, breaks ties between equal due times
    base::HandlerList<> handlers;
};

struct Scene::Impl {
    Scene* self = nullptr;
    const Library* library = nullptr;
    ControllerFactory factory;
    double width = 640, height = 960;
    std::unique_ptr<Clip> root;
    ClipDef missingRootDef;  // stands in when createRoot names no definition
    std::vector<std::unique_ptr<Clip>> garbage;
    bool freeing = false;
    int eventDepth = 0;
    long long ticks = 0;
    std::uint64_t look = 0;  // goes up with every change to what the tree shows

    base::HandlerList<> tickHandlers;
    base::HandlerList<const PointerEvent&> stagePress, stageRelease;
    Vec2 pointer;
    bool pointerDown = false;
    std::vector<Clip::Impl::Moved> moved;  // a tick's moved playheads, kept for its storage
    std::vector<ClipRef> pressChain;
    std::vector<ClipRef> hoverChain;

    double now = 0;
    std::uint64_t nextTimerOrder = 0;
    std::vector<std::weak_ptr<Timer::State>> timers;

    std::set<std::string> warned;  // warnings given once
    ProblemSink sink;
    std::unordered_map<const Shape*, ShapeFacts> shapeFacts;  // nodes stay put: pointers hold
    std::unordered_map<const ClipDef*, DefFacts> defFacts;    // likewise

    const ShapeFacts& factsOf(const Shape& shape) {
        auto it = shapeFacts.find(&shape);
        if (it == shapeFacts.end()) {
            ShapeFacts facts{shapeBoundPoints(shape), {}, shapeReach(shape)};
            for (const auto& p : facts.boundPoints) facts.box.include(p);
            it = shapeFacts.emplace(&shape, std::move(facts)).first;
        }
        return it->second;
    }
    DefFacts& factsOf(const ClipDef& def) {
        auto it = defFacts.find(&def);
        if (it == defFacts.end()) {
            DefFacts facts;
            facts.layers.resize(def.layers.size());
            for (std::size_t i = 0; i < def.layers.size(); ++i)
                facts.layers[i].resize(def.layers[i].shapes.size(), nullptr);
            it = defFacts.emplace(&def, std::move(facts)).first;
        }
        return it->second;
    }

    void say(const std::string& message) {
        if (sink) {
            sink(message);
        } else {
            warn(message);
        }
    }
    void warnOnce(const std::string& message) {
        if (warned.insert(message).second) say(message);
    }
    void freeGarbage();
    // The chain from the topmost clip under `p` up to the root.
    std::vector<ClipRef> chainAt(Vec2 p) const;
    void rollOuts(const std::vector<ClipRef>& newHover);
};

inline std::vector<const ShapeFacts*>& Clip::Impl::layerFacts(const Clip& c, std::size_t layer) {
    auto& impl = *c.impl_;
    if (!impl.facts) impl.facts = &c.scene_->impl().factsOf(*c.def_);
    return impl.facts->layers[layer];
}

inline const ShapeFacts& Clip::Impl::shapeFacts(const Clip& c, std::size_t layer,
                                                std::size_t shape) {
    const ShapeFacts*& known = layerFacts(c, layer)[shape];
    if (!known) known = &c.scene_->impl().factsOf(c.def_->layers[layer].shapes[shape]);
    return *known;
}

inline void Clip::Impl::touch(Clip& c) {
    stamp(&c, ++c.scene_->impl().look);
}

inline void Clip::Impl::touchPlacement(Clip& c) {
    stamp(c.parent_, ++c.scene_->impl().look);
}

inline void Clip::Impl::touchWithin(Clip& c) {
    const std::uint64_t look = stamp(&c, ++c.scene_->impl().look);
    std::vector<Clip*> stack{&c};
    while (!stack.empty()) {
        Clip* at = stack.back();
        stack.pop_back();
        at->look_ = look;
        for (auto& child : at->children_) stack.push_back(child.get());
    }
}

}  // namespace clip
