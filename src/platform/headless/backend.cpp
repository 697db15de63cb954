// SPDX-License-Identifier: MIT
#include "platform/headless/backend.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "platform/store/file_record.hpp"
#include "platform/web_url.hpp"

namespace platform::headless {

namespace {

std::string viewportJson(const Viewport& v) {
    return "{\"x\":" + jsonReal(v.x) + ",\"y\":" + jsonReal(v.y) +
           ",\"width\":" + jsonReal(v.width) + ",\"height\":" + jsonReal(v.height) + "}";
}

}  // namespace

// ---- the services, each a thin face on the backend's state

struct Backend::Services_ {
    struct ClockImpl : Clock {
        Backend& b;
        explicit ClockImpl(Backend& b) : b(b) {}
        std::int64_t epochMs() override {
            return b.epochMs_ + static_cast<std::int64_t>(std::trunc(b.gameTimeMs()));
        }
    };
    struct RandomImpl : Random {
        Backend& b;
        explicit RandomImpl(Backend& b) : b(b) {}
        // 53 random bits scaled into [0, 1): the same numbers on every machine.
        double next() override { return static_cast<double>(b.random_() >> 11) * 0x1.0p-53; }
    };
    struct AudioImpl : Audio {
        Backend& b;
        explicit AudioImpl(Backend& b) : b(b) {}
        PlaybackId play(std::string_view sound, double offsetMs, int loops) override {
            PlaybackId id = b.nextPlayback_++;
            b.playbacks_[id] = Playback{id, std::string(sound), offsetMs, loops, b.gameTimeMs()};
            b.write(b.trace_.line("play")
                        .integer("id", static_cast<long long>(id))
                        .text("sound", sound)
                        .real("offset", offsetMs)
                        .integer("loops", loops));
            return id;
        }
        void stop(PlaybackId id) override {
            bool live = b.playbacks_.erase(id) > 0;
            auto line = b.trace_.line("stop").integer("id", static_cast<long long>(id));
            if (!live) line.flag("stale", true);
            b.write(line);
        }
        void setMasterVolume(double volume) override {
            b.volume_ = volume;
            b.write(b.trace_.line("volume").real("value", volume));
        }
        void setAmbientMode() override {
            b.ambient_ = true;
            b.write(b.trace_.line("audio-mode").text("mode", "ambient"));
        }
    };
    struct WebImpl : WebViews {
        Backend& b;
        explicit WebImpl(Backend& b) : b(b) {}
        bool available() override { return b.webAvailable_; }
        ViewId create() override {
            ViewId id = b.nextView_++;
            WebView v;
            v.id = id;
            v.createdAtTick = b.trace_.tick();
            b.views_[id] = v;
            auto line = b.trace_.line("web-create").integer("view", static_cast<long long>(id));
            // The game is to ask available() first; a device without web views shows nothing.
            if (!b.webAvailable_) line.flag("unavailable", true);
            b.write(line);
            if (b.viewCreated_) b.viewCreated_(id);
            return id;
        }
        // A call on a disposed or unknown view changes nothing and is marked stale.
        WebView* live(ViewId id, TraceLine& line) {
            auto it = b.views_.find(id);
            if (it == b.views_.end() || it->second.disposed) {
                line.flag("stale", true);
                b.staleWebCalls_.push_back(id);
                return nullptr;
            }
            return &it->second;
        }
        void attach(ViewId id) override {
            auto line = b.trace_.line("web-attach").integer("view", static_cast<long long>(id));
            if (auto* v = live(id, line)) v->attached = true;
            b.write(line);
        }
        void setViewport(ViewId id, std::optional<Viewport> viewport) override {
            auto line = b.trace_.line("web-viewport").integer("view", static_cast<long long>(id));
            if (viewport) {
                line.raw("viewport", viewportJson(*viewport));
            } else {
                line.null("viewport");
            }
            if (auto* v = live(id, line)) {
                v->viewport = viewport;
                v->hidden = !viewport;
            }
            b.write(line);
        }
        void load(ViewId id, const std::string& url) override {
            auto line = b.trace_.line("web-load")
                            .integer("view", static_cast<long long>(id))
                            .text("url", url);
            if (auto* v = live(id, line)) {
                v->url = url;
                ++v->loads;
            }
            b.write(line);
        }
        void reload(ViewId id) override {
            auto line = b.trace_.line("web-reload").integer("view", static_cast<long long>(id));
            if (auto* v = live(id, line)) ++v->reloads;
            b.write(line);
        }
        void dispose(ViewId id) override {
            auto line = b.trace_.line("web-dispose").integer("view", static_cast<long long>(id));
            if (auto* v = live(id, line)) v->disposed = true;
            b.write(line);
        }
    };
    struct LinksImpl : Links {
        Backend& b;
        explicit LinksImpl(Backend& b) : b(b) {}
        void open(const std::string& url, std::optional<std::string> target) override {
            auto line = b.trace_.line("link").text("url", url);
            if (target) {
                line.text("target", *target);
            } else {
                line.null("target");
            }
            b.write(line);
            b.links_.push_back(LinkOpen{url, std::move(target)});
        }
    };
    struct StorageImpl : Storage {
        Backend& b;
        explicit StorageImpl(Backend& b) : b(b) {}
        Record& open(const std::string& name) override { return b.record(name); }
    };
    struct AppImpl : App {
        Backend& b;
        explicit AppImpl(Backend& b) : b(b) {}
        std::string appId() override { return b.appId_; }
        void quit() override {
            b.quit_ = true;
            b.write(b.trace_.line("quit"));
        }
    };
    struct DeviceImpl : Device {
        Backend& b;
        explicit DeviceImpl(Backend& b) : b(b) {}
        Size visibleBounds() override { return b.visible_; }
        Size resolution() override { return b.resolution_; }
        std::string maker() override { return b.maker_; }
        Size stageSize() override { return b.stage_; }
    };

    explicit Services_(Backend& b)
        : clock(b), random(b), audio(b), web(b), links(b), storage(b), app(b), device(b) {}
    ClockImpl clock;
    RandomImpl random;
    AudioImpl audio;
    WebImpl web;
    LinksImpl links;
    StorageImpl storage;
    AppImpl app;
    DeviceImpl device;
};

Backend::Backend(BackendDef def)
    : impl_(std::make_unique<Services_>(*this)),
      epochMs_(def.epochMs),
      random_(def.seed),
      appId_(std::move(def.appId)) {
    services_ = std::make_unique<Services>(Services{impl_->clock, impl_->random, impl_->audio,
                                                    impl_->web, impl_->links, impl_->storage,
                                                    impl_->app, impl_->device, events_});
}

Backend::~Backend() = default;

void Backend::setSeed(std::uint64_t seed) {
    random_.seed(seed);
}

// ---- audio

void Backend::setSoundDuration(const std::string& sound, double ms) {
    durations_[sound] = ms;
}

bool Backend::completePlayback(PlaybackId id) {
    auto it = playbacks_.find(id);
    if (it == playbacks_.end()) return false;
    std::string sound = it->second.sound;
    playbacks_.erase(it);
    write(trace_.line("sound-end").integer("id", static_cast<long long>(id)).text("sound", sound));
    events_.playbackComplete.dispatch(id);
    return true;
}

std::optional<std::pair<double, PlaybackId>> Backend::nextCompletion() const {
    std::optional<std::pair<double, PlaybackId>> next;
    // Without sound lengths nothing ends by itself: sounds never stopped (a scream at each
    // failed run) pile up in a long session and would be walked before every tick.
    if (durations_.empty()) return next;
    for (const auto& [id, p] : playbacks_) {
        auto d = durations_.find(p.sound);
        if (d == durations_.end()) continue;
        // `loops` plays in all (0 and 1 both once), less the part skipped by the offset.
        double end = std::max(p.startMs, p.startMs + d->second * std::max(1, p.loops) - p.offsetMs);
        if (!next || std::pair{end, id} < *next) next = std::pair{end, id};
    }
    return next;
}

std::optional<PlaybackId> Backend::lastPlaybackOf(const std::string& sound) const {
    std::optional<PlaybackId> last;
    for (const auto& [id, p] : playbacks_) {
        if (p.sound == sound) last = id;
    }
    return last;
}

// ---- web views

std::optional<WebView*> Backend::openView(ViewId id) {
    auto it = views_.find(id);
    if (it == views_.end() || it->second.disposed) return std::nullopt;
    return &it->second;
}

bool Backend::webLoadComplete(ViewId id) {
    if (!openView(id)) return false;
    write(trace_.line("web-complete").integer("view", static_cast<long long>(id)));
    events_.webLoadComplete.dispatch(id);
    return true;
}

bool Backend::webLoadError(ViewId id) {
    if (!openView(id)) return false;
    write(trace_.line("web-error").integer("view", static_cast<long long>(id)));
    events_.webLoadError.dispatch(id);
    return true;
}

std::optional<bool> Backend::webLocationChange(ViewId id, const std::string& url) {
    if (!openView(id)) return std::nullopt;
    LocationChange change{id, url, false};
    events_.webLocationChanging.dispatch(change);
    // As a real engine here: an uncancelled change goes on only to a web page.
    bool blocked = !change.cancelled && !isWebPageUrl(url);
    auto line = trace_.line("web-location")
                    .integer("view", static_cast<long long>(id))
                    .text("url", url)
                    .flag("cancelled", change.cancelled);
    if (blocked) line.flag("blocked", true);
    write(line);
    // The handler may have disposed the view; an uncancelled change navigates it.
    if (!change.cancelled && !blocked) {
        if (auto v = openView(id)) (*v)->url = url;
    }
    return change.cancelled;
}

std::vector<const WebView*> Backend::openWebViews() const {
    std::vector<const WebView*> out;
    for (const auto& [id, v] : views_) {
        if (!v.disposed) out.push_back(&v);
    }
    return out;
}

std::optional<ViewId> Backend::lastOpenView() const {
    for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
        if (!it->second.disposed) return it->first;
    }
    return std::nullopt;
}

// ---- storage

HeadlessRecord& Backend::record(const std::string& name) {
    auto& slot = records_[name];
    if (!slot) slot.reset(new HeadlessRecord(*this, name));
    return *slot;
}

store::Loaded Backend::bindRecordFile(const std::string& name, const std::filesystem::path& path,
                                      std::ostream& report, store::ForeignFile foreign) {
    auto& r = record(name);
    auto loaded = store::load(path, report, foreign);
    for (auto& [k, v] : loaded.values) r.values_[k] = v;
    if (loaded.writable()) r.file_ = loaded.writeTo;
    return loaded;
}

std::optional<std::string> Backend::loadRecord(const std::string& name,
                                               const std::filesystem::path& path) {
    auto decoded = store::read(path);
    if (!decoded.values) return decoded.error;
    auto& r = record(name);
    r.values_.clear();
    for (auto& [k, v] : *decoded.values) r.values_[k] = v;
    return std::nullopt;
}

std::optional<std::string> Backend::saveRecord(const std::string& name,
                                               const std::filesystem::path& path) {
    if (auto why = store::whyNotReplaceable(path)) return *why;
    store::Values values;
    for (const auto& [k, v] : record(name).values_) values.emplace(k, v);
    return store::writeAtomically(path, store::encode(values));
}

std::optional<Value> HeadlessRecord::get(const std::string& key) {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void HeadlessRecord::set(const std::string& key, Value value) {
    values_[key] = value;
    auto line = backend_.trace_.line("write")
                    .text("record", name_)
                    .text("key", key)
                    .text("type", store::typeName(value));
    if (auto* i = std::get_if<std::int32_t>(&value)) {
        line.integer("value", *i);
    } else if (auto* d = std::get_if<double>(&value)) {
        line.real("value", *d);
    } else {
        line.flag("value", std::get<bool>(value));
    }
    backend_.write(line);
}

void HeadlessRecord::flush() {
    ++flushes_;
    backend_.write(backend_.trace_.line("flush").text("record", name_));
    if (file_) {
        // Reported once, then again only after a write has succeeded.
        store::Values values(values_.begin(), values_.end());
        auto error = store::writeAtomically(*file_, store::encode(values));
        if (error && !failing_) std::cerr << "mirudan: save record not written: " << *error << "\n";
        failing_ = error.has_value();
    }
}

void Backend::relaunch() {
    quit_ = false;
    playbacks_.clear();
    for (auto& [id, v] : views_) v.disposed = true;
    write(trace_.line("relaunch"));
}

// ---- the device's events

void Backend::activate() {
    write(trace_.line("activate"));
    events_.activate.dispatch();
}

void Backend::deactivate() {
    write(trace_.line("deactivate"));
    events_.deactivate.dispatch();
}

bool Backend::keyDown(Key key, int code) {
    KeyEvent event{key, code, false};
    events_.keyDown.dispatch(event);
    write(trace_.line("key")
              .text("key", key == Key::Back ? "back" : "other")
              .integer("code", code)
              .flag("cancelled", event.defaultCancelled));
    return event.defaultCancelled;
}

}  // namespace platform::headless
