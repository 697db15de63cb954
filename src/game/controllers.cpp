// SPDX-License-Identifier: MIT
#include "game/controllers.hpp"

#include <set>
#include <sstream>

#include "clip/clip_def.hpp"

namespace game {

// Each subsystem adds its own classes.
void addAppControllers(std::map<std::string, ControllerClass>& classes);
void addPlayControllers(std::map<std::string, ControllerClass>& classes);
void addScreenControllers(std::map<std::string, ControllerClass>& classes);
void addAdControllers(std::map<std::string, ControllerClass>& classes);
void addShareControllers(std::map<std::string, ControllerClass>& classes);
void addAudioControllers(std::map<std::string, ControllerClass>& classes);

const std::map<std::string, ControllerClass>& controllerClasses() {
    static const auto classes = [] {
        std::map<std::string, ControllerClass> c;
        addAppControllers(c);
        addPlayControllers(c);
        addScreenControllers(c);
        addAdControllers(c);
        addShareControllers(c);
        addAudioControllers(c);
        return c;
    }();
    return classes;
}

std::vector<std::string> checkControllers(const clip::Library& library) {
    std::vector<std::string> problems;
    const auto& classes = controllerClasses();
    for (const auto& [id, def] : library.all()) {
        if (def.controller.empty()) continue;
        auto it = classes.find(def.controller);
        std::string who = "clip '" + id + "' (" + def.controller + ")";
        if (it == classes.end()) {
            problems.push_back(who + ": unknown controller class");
            continue;
        }
        const auto& cls = it->second;
        if (def.frameCount < cls.minFrames) {
            problems.push_back(who + ": needs at least " + std::to_string(cls.minFrames) +
                               " frames, has " + std::to_string(def.frameCount));
        }
        for (const auto& label : cls.requiredLabels) {
            if (!def.frameOf(label)) problems.push_back(who + ": no frame label '" + label + "'");
        }
        auto required = cls.requiredChildren;
        if (cls.childrenOf) {
            for (auto& extra : cls.childrenOf(def)) required.push_back(std::move(extra));
        }
        for (const auto& [child, frame] : required) {
            bool found = false;
            for (const auto& layer : def.layers) {
                if (layer.isInstance() && layer.name == child && layer.onFrame(frame)) found = true;
            }
            if (!found) {
                problems.push_back(who + ": no child '" + child + "' on frame " +
                                   std::to_string(frame));
            }
        }
    }
    // Controller parameters, per instance: a stage number or a turn that would leave a
    // piece inert at play time is refused now.
    for (const auto& [id, def] : library.all()) {
        for (const auto& layer : def.layers) {
            if (!layer.isInstance() || layer.clipDef.find('{') != std::string::npos) continue;
            const auto* child = library.find(layer.clipDef);
            if (!child) continue;
            auto it = classes.find(child->controller);
            if (it == classes.end() || !it->second.checkProps) continue;
            auto props = child->props;
            for (const auto& [key, value] : layer.props) props[key] = value;
            if (auto problem = it->second.checkProps(props)) {
                std::string who = "clip '" + id + "'";
                if (!def.controller.empty()) who += " (" + def.controller + ")";
                problems.push_back(who + ": child '" + layer.name + "' (" + child->controller +
                                   "): " + *problem);
            }
        }
    }
    return problems;
}

}  // namespace game
