// SPDX-License-Identifier: MIT
#include "clip/scene.hpp"

#include <algorithm>

#include "clip/internal.hpp"

namespace clip {

namespace {

bool contains(const std::vector<ClipRef>& chain, const Clip* c) {
    return std::any_of(chain.begin(), chain.end(), [&](const ClipRef& r) { return r.clip == c; });
}

}  // namespace

// ---- Impl

void Scene::Impl::freeGarbage() {
    if (eventDepth > 0 || freeing) return;
    freeing = true;
    // A controller's destructor may remove more clips; free until nothing is left.
    while (!garbage.empty()) {
        auto batch = std::move(garbage);
        garbage.clear();
        batch.clear();
    }
    std::erase_if(pressChain, [](const ClipRef& r) { return !r.live(); });
    std::erase_if(hoverChain, [](const ClipRef& r) { return !r.live(); });
    freeing = false;
}

std::vector<ClipRef> Scene::Impl::chainAt(Vec2 p) const {
    std::vector<ClipRef> chain;
    if (!root || !root->alive()) return chain;
    Clip* hit = Clip::Impl::pick(*root, Clip::Impl::ownMatrix(*root), p);
    for (Clip* at = hit; at; at = at->parent()) chain.push_back(Clip::Impl::ref(*at));
    return chain;
}

void Scene::Impl::rollOuts(const std::vector<ClipRef>& newHover) {
    auto old = std::move(hoverChain);
    hoverChain = newHover;
    for (const auto& r : old) {
        if (!r.live() || contains(newHover, r.clip)) continue;
        if (!Clip::Impl::effectivelyEnabled(*r.clip)) continue;
        r.clip->impl_->rollOut.dispatch(PointerEvent{pointer, r.clip});
    }
}

// ---- Scene

Scene::Scene(const Library& library, ControllerFactory factory, double stageWidth,
             double stageHeight)
    : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
    impl_->library = &library;
    impl_->factory = std::move(factory);
    impl_->width = stageWidth;
    impl_->height = stageHeight;
}

Scene::~Scene() {
    // Clips go first: their controllers own timers and subscriptions into this scene.
    ++impl_->eventDepth;
    // Dead first, so that controllers going away cannot start frames or create clips.
    if (impl_->root) Clip::Impl::markDead(*impl_->root, false);
    impl_->root.reset();
    impl_->garbage.clear();
    for (auto& weak : impl_->timers) {
        if (auto state = weak.lock()) {
            state->scene = nullptr;
            state->running = false;
        }
    }
}

Clip& Scene::createRoot(const std::string& defId) {
    auto& s = *impl_;
    const ClipDef* def = s.library->find(defId);
    if (!def) {
        s.say("no clip '" + defId + "' for the root; showing an empty stage");
        s.missingRootDef = ClipDef{};
        s.missingRootDef.id = defId;
        def = &s.missingRootDef;
    }
    if (s.root) {
        Clip::Impl::markDead(*s.root);
        s.garbage.push_back(std::move(s.root));
    }
    ++s.eventDepth;
    ++s.look;
    s.root = std::make_unique<Clip>(*this, *def, nullptr, std::string());
    Clip& root = *s.root;
    Clip::Impl::bindAndEnter(root);
    --s.eventDepth;
    s.freeGarbage();
    return root;
}

Clip* Scene::root() const {
    return impl_->root.get();
}
const Library& Scene::library() const {
    return *impl_->library;
}
double Scene::stageWidth() const {
    return impl_->width;
}
double Scene::stageHeight() const {
    return impl_->height;
}
void Scene::setStageSize(double w, double h) {
    impl_->width = w;
    impl_->height = h;
}

void Scene::tick() {
    auto& s = *impl_;
    ++s.eventDepth;
    ++s.ticks;

    // 1. Playheads move on, parents first; no user code runs in this phase.
    auto queue = std::move(s.moved);  // a tick inside a handler makes its own
    queue.clear();
    if (s.root) Clip::Impl::advancePlayheads(*s.root, queue);

    // 2. The frames entered, in the same order, for clips still there and still on them.
    for (const auto& e : queue) {
        if (!e.ref.live() || e.ref.clip->frame_ != e.frame) continue;
        Clip::Impl::enterCurrentFrame(*e.ref.clip);
    }
    queue.clear();
    s.moved = std::move(queue);

    // 3. Tick handlers of the whole scene in registration order.
    s.tickHandlers.dispatch();

    --s.eventDepth;
    s.freeGarbage();
}

long long Scene::tickCount() const {
    return impl_->ticks;
}

std::uint64_t Scene::lookRevision() const {
    return impl_->look;
}

void Scene::pointerDown(Vec2 stage) {
    auto& s = *impl_;
    ++s.eventDepth;
    s.pointer = stage;
    s.pointerDown = true;
    auto chain = s.chainAt(stage);
    s.rollOuts(chain);
    s.pressChain = chain;
    for (const auto& r : chain) {
        if (!r.live() || !Clip::Impl::effectivelyEnabled(*r.clip)) continue;
        r.clip->impl_->press.dispatch(PointerEvent{stage, r.clip});
    }
    s.stagePress.dispatch(PointerEvent{stage, nullptr});
    --s.eventDepth;
    s.freeGarbage();
}

void Scene::pointerMove(Vec2 stage) {
    auto& s = *impl_;
    ++s.eventDepth;
    s.pointer = stage;
    s.rollOuts(s.chainAt(stage));
    --s.eventDepth;
    s.freeGarbage();
}

void Scene::pointerUp(Vec2 stage) {
    auto& s = *impl_;
    ++s.eventDepth;
    s.pointer = stage;
    s.pointerDown = false;
    auto chain = s.chainAt(stage);
    s.rollOuts(chain);
    auto pressed = std::move(s.pressChain);
    s.pressChain.clear();
    for (const auto& r : chain) {
        if (!r.live() || !Clip::Impl::effectivelyEnabled(*r.clip)) continue;
        r.clip->impl_->release.dispatch(PointerEvent{stage, r.clip});
    }
    for (const auto& r : chain) {
        if (!r.live() || !contains(pressed, r.clip)) continue;
        if (!Clip::Impl::effectivelyEnabled(*r.clip)) continue;
        r.clip->impl_->click.dispatch(PointerEvent{stage, r.clip});
    }
    s.stageRelease.dispatch(PointerEvent{stage, nullptr});
    --s.eventDepth;
    s.freeGarbage();
}

void Scene::advanceClockTo(double ms) {
    auto& s = *impl_;
    if (!(ms > s.now)) return;
    for (;;) {
        // The running timer due first (ties: started first) at or before `ms`.
        std::shared_ptr<Timer::State> next;
        std::erase_if(s.timers, [](const auto& w) { return w.expired(); });
        for (auto& weak : s.timers) {
            auto t = weak.lock();
            if (!t || !t->running || t->due > ms) continue;
            if (!next || t->due < next->due || (t->due == next->due && t->order < next->order)) {
                next = t;
            }
        }
        if (!next) break;
        s.now = std::max(s.now, next->due);
        ++next->count;
        ++next->sinceStart;
        next->due = next->started + static_cast<double>(next->sinceStart + 1) * next->step;
        if (next->repeat > 0 && next->count >= next->repeat) next->running = false;
        ++s.eventDepth;
        next->handlers.dispatch();
        --s.eventDepth;
        s.freeGarbage();
    }
    s.now = ms;
}

double Scene::now() const {
    return impl_->now;
}

void Scene::endOfEvent() {
    impl_->freeGarbage();
}

ProblemSink Scene::setProblemSink(ProblemSink sink) {
    auto old = std::move(impl_->sink);
    impl_->sink = std::move(sink);
    return old;
}

void Scene::reportProblem(const Clip& clip, const std::string& what) {
    std::string path = clip.path();
    std::string who = "clip '" + (path.empty() ? clip.def().id : path) + "' (" + clip.def().id;
    if (!clip.def().controller.empty() && clip.def().controller != clip.def().id)
        who += ", " + clip.def().controller;
    impl_->warnOnce(who + "): " + what);
}

Vec2 Scene::pointer() const {
    return impl_->pointer;
}
bool Scene::pointerIsDown() const {
    return impl_->pointerDown;
}

Subscription Scene::onStagePress(std::function<void(const PointerEvent&)> handler) {
    return impl_->stagePress.add(std::move(handler));
}

Subscription Scene::onStageRelease(std::function<void(const PointerEvent&)> handler) {
    return impl_->stageRelease.add(std::move(handler));
}

Clip* Scene::pointerTargetAt(Vec2 stage) const {
    for (const auto& r : impl_->chainAt(stage)) {
        if (r.clip->hasPointerHandlers() && Clip::Impl::effectivelyEnabled(*r.clip)) {
            return r.clip;
        }
    }
    return nullptr;
}

}  // namespace clip
