// SPDX-License-Identifier: MIT
#include "web_backend.hpp"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>

#include "web_glue.hpp"

namespace platform::web {

namespace {

// Takes over a string the glue malloc'd.
std::optional<std::string> taken(char* text) {
    if (!text) return std::nullopt;
    std::string out(text);
    std::free(text);
    return out;
}

}  // namespace

StoredRecord::StoredRecord(std::string key) : key_(std::move(key)) {
    auto text = taken(mirudan_web_store_get(key_.c_str()));
    if (!text) return;
    auto decoded = store::decode(*text);
    if (decoded.values) {
        values_ = std::move(*decoded.values);
        return;
    }
    // A newer game's record stays as it is, and this game writes nothing over it.
    if (decoded.found == store::Found::Newer) {
        refused_ = true;
        std::fprintf(stderr,
                     "mirudan: save record %s: %s; it is left as it is and progress will not be "
                     "saved\n",
                     key_.c_str(), decoded.error.c_str());
        return;
    }
    // Anything else is kept under a key of its own, never over an earlier one.
    std::string base = key_ + ".corrupt-" + store::utcStamp();
    for (int n = 1; n < 1000 && setAside_.empty(); ++n) {
        std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
        if (mirudan_web_store_has(candidate.c_str())) continue;
        if (auto error = taken(mirudan_web_store_set(candidate.c_str(), text->c_str()))) {
            std::fprintf(stderr, "mirudan: save record %s: %s; could not keep it aside (%s)\n",
                         key_.c_str(), decoded.error.c_str(), error->c_str());
            return;
        }
        setAside_ = candidate;
    }
    std::fprintf(stderr,
                 "mirudan: save record %s: %s; kept it as %s and started from an empty record\n",
                 key_.c_str(), decoded.error.c_str(), setAside_.c_str());
}

void StoredRecord::flush() {
    if (refused_) return;
    std::string bytes = store::encode(values_);
    std::optional<std::string> error;
    if (bytes.size() > store::kMaxRecordBytes)
        error = "the record would be " + std::to_string(bytes.size()) + " bytes, over the limit";
    else
        error = taken(mirudan_web_store_set(key_.c_str(), bytes.c_str()));
    // Told once, then again only after a write has succeeded.
    if (error && !failing_)
        std::fprintf(stderr, "mirudan: save record %s not written: %s\n", key_.c_str(),
                     error->c_str());
    failing_ = error.has_value();
    if (failing_) failed_ = true;
}

// Web Audio: the page decodes the four sounds once; a stop fades out over 20 ms while
// the game sees it at once.
class Backend::AudioImpl : public Audio {
public:
    PlaybackId play(std::string_view sound, double offsetMs, int loops) override {
        PlaybackId id = next_++;
        std::string name(sound);
        if (!mirudan_web_play(name.c_str(), offsetMs, loops, static_cast<double>(id))) return 0;
        live_.insert(id);
        return id;
    }
    void stop(PlaybackId id) override {
        if (live_.erase(id)) mirudan_web_stop(static_cast<double>(id));
    }
    void setMasterVolume(double volume) override {
        mirudan_web_volume(volume < 0 ? 0 : volume > 1 ? 1 : volume);
    }
    void setAmbientMode() override { mirudan_web_ambient(); }

    bool ended(PlaybackId id) { return live_.erase(id) > 0; }
    [[nodiscard]] bool playing(PlaybackId id) const { return live_.count(id) > 0; }

private:
    PlaybackId next_ = 1;
    std::set<PlaybackId> live_;
};

class Backend::WebViewsImpl : public WebViews {
public:
    bool available() override { return true; }
    ViewId create() override {
        ViewId id = next_++;
        mirudan_web_view_create(static_cast<double>(id));
        return id;
    }
    void attach(ViewId id) override { mirudan_web_view_attach(static_cast<double>(id)); }
    void setViewport(ViewId id, std::optional<Viewport> v) override {
        if (v)
            mirudan_web_view_viewport(static_cast<double>(id), 1, v->x, v->y, v->width, v->height);
        else
            mirudan_web_view_viewport(static_cast<double>(id), 0, 0, 0, 0, 0);
    }
    void load(ViewId id, const std::string& url) override {
        mirudan_web_view_load(static_cast<double>(id), url.c_str());
    }
    void reload(ViewId id) override { mirudan_web_view_reload(static_cast<double>(id)); }
    void dispose(ViewId id) override { mirudan_web_view_dispose(static_cast<double>(id)); }

private:
    ViewId next_ = 1;
};

// Every link opens in a new tab with no way back to the game's page, "_self" included:
// the game's own page must never be navigated away.
class Backend::LinksImpl : public Links {
public:
    void open(const std::string& url, std::optional<std::string>) override {
        mirudan_web_open(url.c_str());
    }
};

class Backend::StorageImpl : public Storage {
public:
    Record& open(const std::string& name) override {
        auto it = records_.find(name);
        if (it == records_.end())
            it = records_.emplace(name, std::make_unique<StoredRecord>(name)).first;
        return *it->second;
    }

private:
    std::map<std::string, std::unique_ptr<StoredRecord>> records_;

    friend class Backend;
};

class Backend::AppImpl : public App {
public:
    AppImpl(std::string id, bool& quit) : id_(std::move(id)), quit_(quit) {}
    std::string appId() override { return id_; }
    void quit() override {
        if (quit_) return;
        quit_ = true;
        mirudan_web_end();
    }

private:
    std::string id_;
    bool& quit_;
};

class Backend::DeviceImpl : public Device {
public:
    DeviceImpl(const PageArea& area, Size stage) : area_(area), stage_(stage) {
        maker_ = taken(mirudan_web_user_agent()).value_or("Web");
    }
    // In CSS pixels, the units the page lays out in.
    Size visibleBounds() override { return {area_.cssWidth, area_.cssHeight}; }
    Size resolution() override { return {area_.screenWidth, area_.screenHeight}; }
    std::string maker() override { return maker_; }
    Size stageSize() override { return stage_; }

private:
    const PageArea& area_;
    Size stage_;
    std::string maker_;
};

Backend::Backend(BackendDef def) : def_(std::move(def)) {
    measure();
    audio_ = std::make_unique<AudioImpl>();
    web_ = std::make_unique<WebViewsImpl>();
    links_ = std::make_unique<LinksImpl>();
    storage_ = std::make_unique<StorageImpl>();
    app_ = std::make_unique<AppImpl>(def_.appId, quit_);
    device_ = std::make_unique<DeviceImpl>(area_, Size{def_.stageWidth, def_.stageHeight});
    services_ = std::make_unique<Services>(
        Services{clock_, random_, *audio_, *web_, *links_, *storage_, *app_, *device_, events_});
    mirudan_web_start();
}

Backend::~Backend() = default;

const PageArea& Backend::measure() {
    double v[5] = {0, 0, 1, 0, 0};
    mirudan_web_area(v);
    area_ = PageArea{v[0], v[1], v[2] > 0 ? v[2] : 1, v[3], v[4]};
    return area_;
}

void Backend::playbackEnded(PlaybackId id) {
    if (audio_->ended(id)) events_.playbackComplete.dispatch(id);
}

bool Backend::progressUnsaved() const {
    for (const auto& [name, record] : storage_->records_)
        if (record->unsaved()) return true;
    return false;
}

bool Backend::playing(PlaybackId id) const {
    return audio_->playing(id);
}

}  // namespace platform::web
