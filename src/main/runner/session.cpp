// SPDX-License-Identifier: MIT
#include "main/runner/session.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "game/app/app_root.hpp"

namespace runner {

using platform::headless::jsonReal;

namespace {

bool insideOf(const clip::Clip* c, const clip::Clip* ancestor) {
    for (; c; c = c->parent()) {
        if (c == ancestor) return true;
    }
    return false;
}

// A real as JSON: NaN and the infinities as strings, the way the trace writes them.
nlohmann::ordered_json realJson(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    return v;
}

nlohmann::ordered_json valueJson(const platform::Value& v) {
    if (auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (auto* d = std::get_if<double>(&v)) return realJson(*d);
    return std::get<bool>(v);
}

}  // namespace

Session::Session(const clip::Library& library, platform::headless::Backend& backend, SessionDef def)
    : library_(library), backend_(backend), def_(std::move(def)), clock_([this] {
          if (!(def_.frameRate > 0))
              throw std::logic_error("Session: the frame rate must be above 0");
          clip::TickClockDef tick;
          tick.frameRate = def_.frameRate;
          return tick;
      }()) {
    tickHooks_.stopped = [this] { return stopped(); };
    tickHooks_.moveClockTo = [this](double ms) { moveClockTo(ms); };
    tickHooks_.beforeTick = [this](long long k) { backend_.trace().setTick(k); };
    tickHooks_.afterTick = [this] { afterEvent(); };
}

std::string traceJson(const nlohmann::ordered_json& value) {
    using platform::headless::jsonString;
    switch (value.type()) {
        case nlohmann::json::value_t::object: {
            std::string out = "{";
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (out.size() > 1) out += ',';
                out += jsonString(it.key()) + ":" + traceJson(it.value());
            }
            return out + "}";
        }
        case nlohmann::json::value_t::array: {
            std::string out = "[";
            for (const auto& v : value) {
                if (out.size() > 1) out += ',';
                out += traceJson(v);
            }
            return out + "]";
        }
        case nlohmann::json::value_t::string:
            return jsonString(value.get<std::string>());
        case nlohmann::json::value_t::number_float:
            return jsonReal(value.get<double>());
        default:
            return value.dump();
    }
}

Session::~Session() {
    // Tearing the game down closes its views; that is not part of the run.
    backend_.trace().mute(true);
    game_.reset();
    backend_.trace().mute(false);
    backend_.setGameTime(nullptr);
    backend_.setViewCreationObserver(nullptr);
}

void Session::requireStarted(const char* what) const {
    if (!game_) throw std::logic_error(std::string("Session: ") + what + " before start()");
}

void Session::start() {
    if (game_) throw std::logic_error("Session: start() called twice");
    game_ = std::make_unique<game::Game>(library_, backend_.services(), def_.settings);
    // The device may report another stage size (or none); the scene keeps the content's.
    game_->scene().setStageSize(def_.stageWidth, def_.stageHeight);
    backend_.trace().setTick(0);
    backend_.setGameTime([this] { return game_->scene().now(); });
    backend_.setViewCreationObserver([this](platform::ViewId id) {
        // The dialog opens its panel in the event that takes it off rest; a view made
        // while it stays open belongs to the screen beneath (which may change meanwhile).
        origins_[id] = Origin{label(), exitDialogOpen() && !exitDialogWasOpen_};
    });
    game_->start();
    afterEvent();
}

game::Game& Session::game() {
    requireStarted("game()");
    return *game_;
}

game::AppRoot* Session::root() const {
    return game_ ? game_->root() : nullptr;
}

double Session::nowMs() const {
    return game_ ? game_->scene().now() : 0.0;
}

// ---- time

void Session::moveClockTo(double ms) {
    auto& scene = game_->scene();
    while (!stopped()) {
        auto next = backend_.nextCompletion();
        if (!next || next->first > ms) {
            scene.advanceClockTo(ms);
            afterEvent();
            return;
        }
        // Timers due before the sound ends fire first; then the completion is its own event.
        scene.advanceClockTo(std::max(next->first, scene.now()));
        afterEvent();
        if (stopped()) return;
        backend_.completePlayback(next->second);
        afterEvent();
    }
}

void Session::advanceTicks(long long n) {
    requireStarted("advanceTicks()");
    for (long long i = 0; i < n; ++i) {
        if (!clip::stepTick(game_->scene(), clock_, tickHooks_)) return;
    }
}

void Session::advanceMs(double ms) {
    requireStarted("advanceMs()");
    if (!(ms >= 0)) return;
    double target = nowMs() + ms;
    while (!stopped() && clock_.timeOfTick(clock_.ticks() + 1) <= target) {
        advanceTicks(1);
    }
    if (!stopped()) moveClockTo(target);
}

bool Session::runUntilLabel(std::string_view want, long long maxTicks) {
    requireStarted("runUntilLabel()");
    for (long long i = 0; label() != want && i < maxTicks && !stopped(); ++i) advanceTicks(1);
    return label() == want;
}

// ---- navigation

bool Session::gotoLabel(std::string_view want) {
    requireStarted("gotoLabel()");
    auto* appRoot = root();
    if (stopped() || !appRoot || !game::AppRoot::isScreenLabel(want)) return false;
    bool ok = appRoot->gotoLabel(want);
    afterEvent();
    return ok;
}

// ---- pointer

void Session::pointerDown(double x, double y) {
    requireStarted("pointerDown()");
    if (stopped()) return;
    game_->scene().pointerDown({x, y});
    afterEvent();
}

void Session::pointerMove(double x, double y) {
    requireStarted("pointerMove()");
    if (stopped()) return;
    game_->scene().pointerMove({x, y});
    afterEvent();
}

void Session::pointerUp(double x, double y) {
    requireStarted("pointerUp()");
    if (stopped()) return;
    game_->scene().pointerUp({x, y});
    afterEvent();
}

std::optional<base::Vec2> Session::pointOnClip(std::string_view path, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<base::Vec2> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!game_) return fail("the game has not started");
    auto& scene = game_->scene();
    clip::Clip* root = scene.root();
    clip::Clip* target = root ? root->find(path) : nullptr;
    if (!target) {
        return fail("no clip at '" + std::string(path) + "' (the screen is '" + label() + "')");
    }
    base::Rect bounds = target->worldBounds();
    if (bounds.empty()) return fail("clip '" + std::string(path) + "' draws nothing");
    auto reaches = [&](base::Vec2 p) { return insideOf(scene.pointerTargetAt(p), target); };
    // The middle first; then ever finer grids over the part of the bounds on the stage.
    base::Vec2 centre{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    if (reaches(centre)) return centre;
    base::Rect area = bounds;
    area.left = std::max(area.left, 0.0);
    area.top = std::max(area.top, 0.0);
    area.right = std::min(area.right, scene.stageWidth());
    area.bottom = std::min(area.bottom, scene.stageHeight());
    if (area.empty()) area = bounds;
    for (int cells : {4, 16, 48}) {
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                base::Vec2 p{area.left + area.width() * (i + 0.5) / cells,
                             area.top + area.height() * (j + 0.5) / cells};
                if (reaches(p)) return p;
            }
        }
    }
    return fail("clip '" + std::string(path) +
                "' cannot be reached by the pointer (covered, disabled or without handlers)");
}

std::optional<std::string> Session::pressClip(std::string_view path) {
    std::string error;
    auto p = pointOnClip(path, &error);
    if (!p) return error;
    pointerDown(p->x, p->y);
    return std::nullopt;
}

std::optional<std::string> Session::releaseClip(std::string_view path) {
    std::string error;
    auto p = pointOnClip(path, &error);
    if (!p) return error;
    pointerUp(p->x, p->y);
    return std::nullopt;
}

std::optional<std::string> Session::clickClip(std::string_view path) {
    std::string error;
    auto p = pointOnClip(path, &error);
    if (!p) return error;
    // A finger lifts where it pressed, whatever the press changed.
    pointerDown(p->x, p->y);
    pointerUp(p->x, p->y);
    return std::nullopt;
}

// ---- the device's events

bool Session::key(platform::Key key, int code) {
    requireStarted("key()");
    if (stopped()) return false;
    bool cancelled = backend_.keyDown(key, code);
    afterEvent();
    return cancelled;
}

void Session::activate() {
    requireStarted("activate()");
    if (stopped()) return;
    backend_.activate();
    afterEvent();
}

void Session::deactivate() {
    requireStarted("deactivate()");
    if (stopped()) return;
    backend_.deactivate();
    afterEvent();
}

bool Session::webLoadComplete(platform::ViewId view) {
    requireStarted("webLoadComplete()");
    if (stopped()) return false;
    bool sent = backend_.webLoadComplete(view);
    afterEvent();
    return sent;
}

bool Session::webLoadError(platform::ViewId view) {
    requireStarted("webLoadError()");
    if (stopped()) return false;
    bool sent = backend_.webLoadError(view);
    afterEvent();
    return sent;
}

std::optional<bool> Session::webLocationChange(platform::ViewId view, const std::string& url) {
    requireStarted("webLocationChange()");
    if (stopped()) return std::nullopt;
    auto cancelled = backend_.webLocationChange(view, url);
    afterEvent();
    return cancelled;
}

bool Session::completePlayback(platform::PlaybackId id) {
    requireStarted("completePlayback()");
    if (stopped()) return false;
    bool done = backend_.completePlayback(id);
    afterEvent();
    return done;
}

// ---- after every event

bool Session::exitDialogOpen() const {
    // The game's root holds the dialog as a part; a bare root (tests) by its name.
    const game::AppRoot* appRoot = root();
    const clip::Clip* r = game_ ? game_->scene().root() : nullptr;
    const clip::Clip* end = appRoot ? appRoot->end.clip() : (r ? r->child("end") : nullptr);
    return end && end->currentFrame() != 1;
}

void Session::afterEvent() {
    if (!game_) return;
    game_->scene().endOfEvent();
    auto report = [&](platform::ViewId id, const std::string& openedUnder, const char* why) {
        leaks_.push_back(Leak{clock_.ticks(), id, openedUnder, label_, why});
        backend_.trace().write(backend_.trace()
                                   .line("leak")
                                   .integer("view", static_cast<long long>(id))
                                   .text("opened_under", openedUnder)
                                   .text("label", label_)
                                   .text("why", why));
    };
    // A view left open is reported once.
    auto reportOpen = [&](const platform::headless::WebView& v, const Origin& origin,
                          const char* why) {
        if (std::find(reported_.begin(), reported_.end(), v.id) != reported_.end()) return;
        reported_.push_back(v.id);
        report(v.id, origin.label, why);
    };
    std::string now = label();
    if (now != label_) {
        label_ = now;
        backend_.trace().write(backend_.trace().line("nav").text("label", now));
        // Whatever the screen that went away opened must be closed by now; the exit
        // dialog lives across screens and answers for its own views.
        for (const auto* v : backend_.openWebViews()) {
            auto it = origins_.find(v->id);
            if (it == origins_.end() || it->second.byExitDialog) continue;
            if (it->second.label != now) reportOpen(*v, it->second, "navigation");
        }
    }
    bool dialogOpen = exitDialogOpen();
    if (exitDialogWasOpen_ && !dialogOpen) {
        for (const auto* v : backend_.openWebViews()) {
            auto it = origins_.find(v->id);
            if (it != origins_.end() && it->second.byExitDialog) {
                reportOpen(*v, it->second, "exit dialog closed");
            }
        }
    }
    exitDialogWasOpen_ = dialogOpen;
    // Only the open exit dialog hides the views beneath it; with the dialog at rest an
    // open view shown nowhere is one it forgot to give back.
    if (!dialogOpen) {
        for (const auto* v : backend_.openWebViews()) {
            if (!v->hidden) continue;
            auto it = origins_.find(v->id);
            reportOpen(*v, it != origins_.end() ? it->second : Origin{}, "hidden");
        }
    }
    // A closed view used again: once per event and view.
    const auto& stale = backend_.staleWebCalls();
    std::vector<platform::ViewId> seen;
    for (; staleSeen_ < stale.size(); ++staleSeen_) {
        auto id = stale[staleSeen_];
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        report(id, viewOrigin(id).value_or(""), "used after dispose");
    }
}

// ---- observing

std::string Session::label() const {
    const clip::Clip* r = game_ ? game_->scene().root() : nullptr;
    if (!r) return {};
    return r->currentLabel().value_or("");
}

std::optional<std::string> Session::viewOrigin(platform::ViewId view) const {
    auto it = origins_.find(view);
    if (it == origins_.end()) return std::nullopt;
    return it->second.label;
}

nlohmann::ordered_json Session::state(bool withTree) const {
    nlohmann::ordered_json s;
    s["tick"] = clock_.ticks();
    s["ms"] = realJson(nowMs());
    s["label"] = label();
    if (auto* r = root()) {
        s["run"] = {{"flag", r->flag},
                    {"hitw", r->hitw},
                    {"cmw", r->cmw},
                    {"result_score", r->result_score},
                    {"result_stage", r->result_stage}};
    } else {
        s["run"] = nullptr;
    }
    auto& records = backend_.records();
    auto rec = records.find(backend_.appId());
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    int flushes = 0;
    if (rec != records.end()) {
        for (const auto& [k, v] : rec->second->values()) values[k] = valueJson(v);
        flushes = rec->second->flushCount();
    }
    s["record"] = values;
    s["flushes"] = flushes;
    auto views = nlohmann::ordered_json::array();
    for (const auto* v : backend_.openWebViews()) {
        nlohmann::ordered_json j;
        j["view"] = v->id;
        j["attached"] = v->attached;
        if (v->viewport) {
            j["viewport"] = {{"x", realJson(v->viewport->x)},
                             {"y", realJson(v->viewport->y)},
                             {"width", realJson(v->viewport->width)},
                             {"height", realJson(v->viewport->height)}};
        } else {
            j["viewport"] = nullptr;
        }
        j["url"] = v->url;
        j["loads"] = v->loads;
        j["reloads"] = v->reloads;
        j["opened_under"] = viewOrigin(v->id).value_or("");
        views.push_back(j);
    }
    s["web"] = views;
    auto sounds = nlohmann::ordered_json::array();
    for (const auto& [id, p] : backend_.playbacks()) {
        sounds.push_back({{"id", id},
                          {"sound", p.sound},
                          {"offset", realJson(p.offsetMs)},
                          {"loops", p.loops},
                          {"start", realJson(p.startMs)}});
    }
    s["sounds"] = sounds;
    s["volume"] = realJson(backend_.masterVolume());
    s["ambient"] = backend_.ambientMode();
    s["leaks"] = leaks_.size();
    s["quit"] = backend_.quitRequested();
    if (withTree) s["tree"] = clipTree();
    return s;
}

namespace {

nlohmann::ordered_json treeOf(const clip::Clip& c) {
    nlohmann::ordered_json j;
    j["name"] = c.name();
    j["def"] = c.def().id;
    j["frame"] = c.currentFrame();
    if (auto l = c.currentLabel()) j["label"] = *l;
    if (!c.visible()) j["visible"] = false;
    if (!c.children().empty()) {
        auto kids = nlohmann::ordered_json::array();
        for (const auto& child : c.children()) {
            if (child->alive()) kids.push_back(treeOf(*child));
        }
        j["children"] = kids;
    }
    return j;
}

}  // namespace

nlohmann::ordered_json Session::clipTree() const {
    const clip::Clip* r = game_ ? game_->scene().root() : nullptr;
    if (!r) return nullptr;
    return treeOf(*r);
}

}  // namespace runner
