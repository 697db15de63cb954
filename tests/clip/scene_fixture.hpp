// SPDX-License-Identifier: MIT
// A small world for runtime tests: definitions built in code, a controller that runs a
// per-definition set-up and keeps what it registers, and a log of what happened.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clip/scene.hpp"
#include "clip/timer.hpp"

namespace cliptest {

using clip::Clip;
using clip::ClipDef;
using clip::Layer;
using clip::Shape;

/// Holds what a test's set-up registers, so it dies with its clip.
struct TestController : clip::Controller {
    using clip::Controller::Controller;
    ~TestController() override {
        if (onDestroy) onDestroy();
    }
    std::vector<clip::Subscription> subs;
    std::vector<std::unique_ptr<clip::Timer>> timers;
    std::function<void()> onDestroy;
};

inline clip::Paint filled() {
    clip::Paint p;
    p.fill = clip::Color{};
    return p;
}

/// A filled axis-aligned rectangle.
inline Shape box(double x, double y, double w, double h) {
    return Shape{clip::Polygon{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}}, filled()};
}

inline ClipDef def(std::string id, int frames, std::vector<Layer> layers = {},
                   std::map<std::string, int> labels = {}) {
    ClipDef d;
    d.id = std::move(id);
    d.frameCount = frames;
    d.layers = std::move(layers);
    d.labels = std::move(labels);
    return d;
}

inline Layer art(int from, int to, std::vector<Shape> shapes, std::string name = "") {
    Layer l;
    l.name = std::move(name);
    l.from = from;
    l.to = to;
    l.shapes = std::move(shapes);
    return l;
}

inline Layer instance(std::string name, std::string def, int from, int to,
                      std::vector<clip::Keyframe> keys = {},
                      std::map<std::string, std::string> props = {}) {
    Layer l;
    l.name = std::move(name);
    l.clipDef = std::move(def);
    l.from = from;
    l.to = to;
    l.keys = std::move(keys);
    l.props = std::move(props);
    return l;
}

/// Places a child at (x, y) for its whole span.
inline clip::Keyframe at(double x, double y, int frame = 1) {
    clip::Keyframe k;
    k.frame = frame;
    k.transform.x = x;
    k.transform.y = y;
    return k;
}

class World {
public:
    using Setup = std::function<void(Clip&, TestController&)>;

    clip::Library lib;
    std::vector<std::string> log;
    std::map<std::string, Setup> setups;  // by definition id
    std::unique_ptr<clip::Scene> scene;

    World() {
        scene = std::make_unique<clip::Scene>(lib, [this](Clip& c) {
            auto ctl = std::make_unique<TestController>(c);
            auto it = setups.find(c.def().id);
            if (it != setups.end()) it->second(c, *ctl);
            return ctl;
        });
    }

    void add(ClipDef def) { lib.add(std::move(def)); }
    void on(const std::string& defId, Setup setup) { setups[defId] = std::move(setup); }
    Clip& start(const std::string& rootId) { return scene->createRoot(rootId); }
    void note(std::string s) { log.push_back(std::move(s)); }

    /// Logs "<path or root>:<frame>" from every frame action of a definition.
    void logFrames(const std::string& defId, int frames) {
        on(defId, [this, frames](Clip& c, TestController&) {
            for (int f = 1; f <= frames; ++f) {
                c.setFrameAction(f, [this, &c, f] { note(name(c) + ":" + std::to_string(f)); });
            }
        });
    }
    static std::string name(const Clip& c) { return c.parent() ? c.path() : "root"; }
};

inline TestController& controllerOf(Clip& c) {
    return *c.controllerAs<TestController>();
}

}  // namespace cliptest
