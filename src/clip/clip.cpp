// SPDX-License-Identifier: MIT
#include "clip/clip.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>

#include "clip/internal.hpp"
#include "clip/scene.hpp"

namespace clip {

void warn(const std::string& message) {
    std::cerr << "mirudan: " << message << '\n';
}

namespace {

// Describes a clip in warnings: its definition and where it sits.
std::string describe(const Clip& c) {
    std::string path = c.path();
    return "clip '" + c.def().id + "'" + (path.empty() ? "" : " at '" + path + "'");
}

// A handler that does nothing once its clip has left the tree.
template <class... Args>
std::function<void(Args...)> guarded(const std::shared_ptr<bool>& alive,
                                     std::function<void(Args...)> handler) {
    return [alive, handler = std::move(handler)](Args... args) {
        if (*alive && handler) handler(args...);
    };
}

}  // namespace

// ---- construction and tree

namespace {
std::atomic<std::uint64_t> clipsMade{0};
}  // namespace

Clip::Clip(Scene& scene, const ClipDef& def, Clip* parent, std::string name)
    : impl_(std::make_unique<Impl>()),
      scene_(&scene),
      def_(&def),
      parent_(parent),
      name_(std::move(name)),
      serial_(clipsMade.fetch_add(1, std::memory_order_relaxed) + 1) {}

Clip::~Clip() {
    // The controller goes first: its subscriptions reach into this clip and its children.
    controller_.reset();
    children_.clear();
}

std::string Clip::path() const {
    if (!parent_) return {};
    std::string up = parent_->path();
    return up.empty() ? name_ : up + "/" + name_;
}

Clip* Clip::child(std::string_view name) const {
    for (const auto& c : children_) {
        if (c->name_ == name && c->alive_) return c.get();
    }
    return nullptr;
}

Clip* Clip::find(std::string_view path) const {
    const Clip* at = this;
    while (at) {
        auto slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        at = at->child(step);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Clip*>(at);
}

void Clip::forEachLayer(const std::function<void(const Layer&, Clip*)>& visit) const {
    const auto& layers = def_->layers;
    std::size_t j = 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Layer& layer = layers[i];
        if (!layer.onFrame(frame_)) continue;
        if (!layer.isInstance()) {
            visit(layer, nullptr);
            continue;
        }
        while (j < children_.size() && children_[j]->impl_->layerIndex < int(i)) ++j;
        if (j < children_.size() && children_[j]->impl_->layerIndex == int(i)) {
            visit(layer, children_[j].get());
        }
    }
}

std::optional<std::string> Clip::prop(const std::string& key) const {
    if (auto set = impl_->props.find(key); set != impl_->props.end()) return set->second;
    if (impl_->layer) {
        auto it = impl_->layer->props.find(key);
        if (it != impl_->layer->props.end()) return it->second;
    }
    auto it = def_->props.find(key);
    if (it != def_->props.end()) return it->second;
    return std::nullopt;
}

void Clip::setProp(const std::string& key, std::string value) {
    auto [it, added] = impl_->props.try_emplace(key, value);
    if (!added && it->second == value) return;
    it->second = std::move(value);
    Impl::touchWithin(*this);
}

void Clip::setController(std::unique_ptr<Controller> controller) {
    controller_ = std::move(controller);
}

// ---- timeline

std::optional<std::string> Clip::currentLabel() const {
    auto& impl = *impl_;
    if (impl.labelFrame != frame_) {
        impl.labelFrame = frame_;
        impl.label = nullptr;
        for (const auto& [label, frame] : def_->labels) {
            if (frame == frame_) {
                impl.label = &label;
                break;
            }
        }
    }
    if (!impl.label) return std::nullopt;
    return *impl.label;
}

void Clip::gotoAndStop(int frame) {
    playing_ = false;
    if (!alive_) return;
    frame = std::clamp(frame, 1, std::max(1, def_->frameCount));
    if (frame == frame_) return;
    frame_ = frame;
    Impl::enterCurrentFrame(*this);
}

void Clip::gotoAndPlay(int frame) {
    if (!alive_) return;
    playing_ = true;
    frame = std::clamp(frame, 1, std::max(1, def_->frameCount));
    if (frame == frame_) return;
    frame_ = frame;
    Impl::enterCurrentFrame(*this);
}

bool Clip::gotoAndStop(std::string_view label) {
    auto frame = def_->frameOf(std::string(label));
    if (!frame) {
        scene_->impl().say(describe(*this) + ": no label '" + std::string(label) +
                           "'; staying on frame " + std::to_string(frame_));
        return false;
    }
    gotoAndStop(*frame);
    return true;
}

bool Clip::gotoAndPlay(std::string_view label) {
    auto frame = def_->frameOf(std::string(label));
    if (!frame) {
        scene_->impl().say(describe(*this) + ": no label '" + std::string(label) +
                           "'; staying on frame " + std::to_string(frame_));
        return false;
    }
    gotoAndPlay(*frame);
    return true;
}

void Clip::reenterFrame() {
    playing_ = false;
    if (!alive_ || frame_ == 0) return;
    const auto& layers = def_->layers;
    for (std::size_t i = 0; i < children_.size();) {
        const Layer& layer = layers[std::size_t(children_[i]->impl_->layerIndex)];
        if (layer.from == frame_ && layer.to == frame_) {
            Impl::detachChild(*this, i);
        } else {
            ++i;
        }
    }
    Impl::enterCurrentFrame(*this);
}

void Clip::nextFrame() {
    gotoAndStop(std::min(frame_ + 1, std::max(1, def_->frameCount)));
}

void Clip::setFrameAction(int frame, std::function<void()> action) {
    impl_->frameActions[frame] = std::move(action);
}

// ---- transform

void Clip::setPosition(double x, double y) {
    if (transform_.x != x || transform_.y != y) Impl::touchPlacement(*this);
    transform_.x = x;
    transform_.y = y;
    impl_->positionScripted = true;
}

void Clip::setRotation(double degrees) {
    if (transform_.rotation != degrees) Impl::touchPlacement(*this);
    transform_.rotation = degrees;
    impl_->rotationScripted = true;
}

void Clip::setScale(double sx, double sy) {
    if (transform_.scaleX != sx || transform_.scaleY != sy) Impl::touchPlacement(*this);
    transform_.scaleX = sx;
    transform_.scaleY = sy;
    impl_->scaleScripted = true;
}

void Clip::setVisible(bool v) {
    if (visible_ != v) Impl::touch(*this);
    visible_ = v;
}

// ---- geometry

Affine Clip::worldMatrix() const {
    const Affine& own = Impl::ownMatrix(*this);
    return parent_ ? parent_->worldMatrix() * own : own;
}

Vec2 Clip::globalToLocal(Vec2 stage) const {
    return worldMatrix().inverse().apply(stage);
}

Rect Clip::worldBounds() const {
    const Affine m = worldMatrix();
    // Several pieces test their contact with the box each tick: the box's bounds are
    // found once while it and what it shows stay put. A removed clip's revision stands still.
    auto& known = impl_->bounds;
    if (alive_ && known.known && known.look == look_ &&
        std::memcmp(&known.matrix, &m, sizeof m) == 0)
        return known.rect;
    Rect r;
    Impl::gatherBounds(*this, m, r);
    if (alive_) known = {look_, m, r, true};
    return r;
}

bool Clip::touches(const Clip& other) const {
    return worldBounds().intersects(other.worldBounds());
}

bool Clip::hitTestPoint(Vec2 stage) const {
    return Impl::pick(const_cast<Clip&>(*this), worldMatrix(), stage) != nullptr;
}

// ---- handlers

Subscription Clip::onTick(std::function<void()> handler) {
    return scene_->impl().tickHandlers.add(guarded<>(impl_->alive, std::move(handler)));
}

Subscription Clip::onPress(std::function<void(const PointerEvent&)> handler) {
    return impl_->press.add(guarded<const PointerEvent&>(impl_->alive, std::move(handler)));
}

Subscription Clip::onRelease(std::function<void(const PointerEvent&)> handler) {
    return impl_->release.add(guarded<const PointerEvent&>(impl_->alive, std::move(handler)));
}

Subscription Clip::onClick(std::function<void(const PointerEvent&)> handler) {
    return impl_->click.add(guarded<const PointerEvent&>(impl_->alive, std::move(handler)));
}

Subscription Clip::onRollOut(std::function<void(const PointerEvent&)> handler) {
    return impl_->rollOut.add(guarded<const PointerEvent&>(impl_->alive, std::move(handler)));
}

bool Clip::hasPointerHandlers() const {
    return !impl_->press.empty() || !impl_->release.empty() || !impl_->click.empty() ||
           !impl_->rollOut.empty();
}

// ---- the runtime's own

void Clip::Impl::enterCurrentFrame(Clip& c) {
    touch(c);
    const int f = c.frame_;
    const auto alive = c.impl_->alive;
    const auto& layers = c.def_->layers;
    const unsigned entry = ++c.impl_->entries;
    // Game code run below (controllers, frame-1 actions) may remove this clip or send it
    // to another frame, which is then a newer entry; this one stops there.
    auto overtaken = [&] { return !*alive || c.impl_->entries != entry; };

    // Children whose layer has ended leave now (no user code runs here).
    for (std::size_t i = 0; i < c.children_.size();) {
        const Layer& layer = layers[std::size_t(c.children_[i]->impl_->layerIndex)];
        if (layer.onFrame(f)) {
            ++i;
        } else {
            detachChild(c, i);
        }
    }
    for (auto& child : c.children_) place(*child, f);

    // New children, bottom layer first; each runs its controller and frame 1 at once.
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (overtaken()) return;
        const Layer& layer = layers[i];
        if (!layer.isInstance() || !layer.onFrame(f) || childForLayer(c, int(i))) continue;
        createChild(c, i);
    }
    if (overtaken()) return;

    auto it = c.impl_->frameActions.find(f);
    if (it != c.impl_->frameActions.end() && it->second) {
        auto action = it->second;  // the action may replace itself
        action();
    }
}

void Clip::Impl::bindAndEnter(Clip& c) {
    auto& scene = c.scene_->impl();
    if (scene.factory) {
        if (auto controller = scene.factory(c)) c.setController(std::move(controller));
    }
    // The parent's parts of this name take the child before its frame 1 runs.
    if (c.parent_ && c.alive_) {
        auto slots = c.parent_->impl_->slots;  // filling reports, which runs no game code
        for (ChildSlot* slot : slots) {
            if (slot->name_ == c.name_) slot->fill(c);
        }
    }
    if (!c.alive_ || c.frame_ != 0) return;
    c.frame_ = 1;
    enterCurrentFrame(c);
}

void Clip::Impl::place(Clip& child, int parentFrame) {
    auto& impl = *child.impl_;
    if (!impl.layer) return;
    auto [t, alpha] = placementAt(*impl.layer, parentFrame, impl.keysInOrder);
    const base::Transform before = child.transform_;
    const double alphaBefore = child.alpha_;
    if (!impl.positionScripted) {
        child.transform_.x = t.x;
        child.transform_.y = t.y;
    }
    if (!impl.rotationScripted) child.transform_.rotation = t.rotation;
    if (!impl.scaleScripted) {
        child.transform_.scaleX = t.scaleX;
        child.transform_.scaleY = t.scaleY;
    }
    child.alpha_ = alpha;
    const base::Transform& now = child.transform_;
    if (now.x != before.x || now.y != before.y || now.rotation != before.rotation ||
        now.scaleX != before.scaleX || now.scaleY != before.scaleY || alpha != alphaBefore)
        touchPlacement(child);
}

void Clip::Impl::advancePlayheads(Clip& c, std::vector<Moved>& moved) {
    if (!c.alive_) return;
    if (c.playing_ && c.totalFrames() > 1 && c.frame_ != 0) {
        c.frame_ = c.frame_ >= c.totalFrames() ? 1 : c.frame_ + 1;
        // A new look at once: what a frame action measures before this clip's frame is
        // entered must not be a box kept from before the playhead moved.
        touch(c);
        moved.push_back({ref(c), c.frame_});
    }
    for (const auto& child : c.children_) advancePlayheads(*child, moved);
}

void Clip::Impl::markDead(Clip& c, bool exit) {
    std::vector<Clip*> stack{&c};
    while (!stack.empty()) {
        Clip* at = stack.back();
        stack.pop_back();
        at->alive_ = false;
        *at->impl_->alive = false;
        for (auto& child : at->children_) stack.push_back(child.get());
    }
    if (exit) exitAll(c);
}

void Clip::Impl::exitAll(Clip& c) {
    for (auto& child : c.children_) exitAll(*child);
    if (c.controller_) c.controller_->exit();
}

void Clip::Impl::detachChild(Clip& parent, std::size_t index) {
    touch(parent);
    auto owned = std::move(parent.children_[index]);
    parent.children_.erase(parent.children_.begin() + std::ptrdiff_t(index));
    for (ChildSlot* slot : parent.impl_->slots) {
        if (slot->clip_ == owned.get()) slot->clear();
    }
    Clip& gone = *owned;
    // Into the garbage first: what an exit does cannot free it under us.
    parent.scene_->impl().garbage.push_back(std::move(owned));
    markDead(gone);
}

void Clip::Impl::createChild(Clip& parent, std::size_t layerIndex) {
    auto& scene = parent.scene_->impl();
    const Layer& layer = parent.def_->layers[layerIndex];

    // "{key}" in the definition id is the parent's prop `key`.
    std::string id;
    const std::string& pattern = layer.clipDef;
    for (std::size_t i = 0; i < pattern.size();) {
        auto open = pattern.find('{', i);
        if (open == std::string::npos) {
            id += pattern.substr(i);
            break;
        }
        auto close = pattern.find('}', open);
        if (close == std::string::npos) {
            id += pattern.substr(i);
            break;
        }
        id += pattern.substr(i, open - i);
        std::string key = pattern.substr(open + 1, close - open - 1);
        auto value = parent.prop(key);
        if (!value) {
            scene.warnOnce(describe(parent) + ": layer '" + layer.name + "' names clip '" +
                           pattern + "' but the clip has no prop '" + key + "'");
            return;
        }
        id += *value;
        i = close + 1;
    }
    const ClipDef* def = scene.library ? scene.library->find(id) : nullptr;
    if (!def) {
        scene.warnOnce(describe(parent) + ": layer '" + layer.name + "' names clip '" + id +
                       "', which does not exist");
        return;
    }
    // A clip that holds itself, directly or further down, would never stop creating.
    for (const Clip* up = &parent; up; up = up->parent_) {
        if (up->def_ == def) {
            scene.warnOnce(describe(parent) + ": layer '" + layer.name + "' places clip '" + id +
                           "' inside itself; left out");
            return;
        }
    }

    auto child = std::make_unique<Clip>(*parent.scene_, *def, &parent, layer.name);
    child->impl_->layer = &layer;
    child->impl_->layerIndex = int(layerIndex);
    child->impl_->keysInOrder = keysInFrameOrder(layer);
    place(*child, parent.frame_);
    Clip* raw = child.get();
    auto at = std::find_if(parent.children_.begin(), parent.children_.end(),
                           [&](const auto& c) { return c->impl_->layerIndex > int(layerIndex); });
    parent.children_.insert(at, std::move(child));
    touch(parent);
    bindAndEnter(*raw);
}

Clip* Clip::Impl::childForLayer(const Clip& c, int layerIndex) {
    for (const auto& child : c.children_) {
        if (child->impl_->layerIndex == layerIndex) return child.get();
    }
    return nullptr;
}

bool Clip::Impl::effectivelyEnabled(const Clip& c) {
    for (const Clip* at = &c; at; at = at->parent_) {
        if (!at->enabled_) return false;
    }
    return true;
}

Clip* Clip::Impl::pick(Clip& c, const base::Affine& m, Vec2 stage) {
    if (!c.visible_ || !c.alive_) return nullptr;
    const auto& layers = c.def_->layers;
    const bool invertible = m.determinant() != 0;
    // The stage point in the clip's space, found at its first shape.
    Vec2 local;
    bool localFound = false;
    std::size_t j = c.children_.size();
    for (std::size_t i = layers.size(); i-- > 0;) {
        const Layer& layer = layers[i];
        if (!layer.onFrame(c.frame_)) continue;
        if (layer.isInstance()) {
            while (j > 0 && c.children_[j - 1]->impl_->layerIndex > int(i)) --j;
            if (j > 0 && c.children_[j - 1]->impl_->layerIndex == int(i)) {
                Clip& child = *c.children_[j - 1];
                if (Clip* hit = pick(child, m * ownMatrix(child), stage)) return hit;
            }
            continue;
        }
        if (!invertible || layer.shapes.empty()) continue;
        if (!localFound) {
            local = m.inverse().apply(stage);
            localFound = true;
        }
        auto& known = layerFacts(c, i);
        for (std::size_t k = 0; k < layer.shapes.size(); ++k) {
            if (!known[k]) known[k] = &c.scene_->impl().factsOf(layer.shapes[k]);
            if (known[k]->reach.contains(local) && shapeContains(layer.shapes[k], local)) return &c;
        }
    }
    return nullptr;
}

void Clip::Impl::gatherBounds(const Clip& c, const base::Affine& m, Rect& out) {
    const auto& layers = c.def_->layers;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Layer& layer = layers[i];
        if (!layer.onFrame(c.frame_) || layer.isInstance()) continue;
        for (std::size_t k = 0; k < layer.shapes.size(); ++k) {
            const ShapeFacts& facts = shapeFacts(c, i, k);
            if (m.b == 0 && m.c == 0 && !facts.box.empty()) {
                // Without a turn or a skew each coordinate maps on its own and in order, so
                // the corners of the points' box give the same box as every point would.
                out.include(m.apply(Vec2{facts.box.left, facts.box.top}));
                out.include(m.apply(Vec2{facts.box.right, facts.box.bottom}));
                continue;
            }
            for (const auto& p : facts.boundPoints) out.include(m.apply(p));
        }
    }
    for (const auto& child : c.children_) {
        if (child->visible_) gatherBounds(*child, m * ownMatrix(*child), out);
    }
}

}  // namespace clip
