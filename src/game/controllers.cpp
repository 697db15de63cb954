// SPDX-License-Identifier: MIT
#include "game/controllers.hpp"

#include <set>
#include <tuple>

#include "clip/clip_def.hpp"
#include "game/rules.hpp"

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

namespace {

using clip::DefProblem;
using clip::PartDecl;
using clip::Placement;

class Checker {
public:
    explicit Checker(const clip::Library& library)
        : library_(library), classes_(controllerClasses()) {
        placements_ = clip::placementsOf(library);
        for (const auto& p : placements_) {
            placedIn_[p.child].push_back(&p);
            madeBy_[{p.parent, p.layer}].push_back(p.child);
        }
    }

    std::vector<DefProblem> run() {
        for (const auto& [id, def] : library_.all()) {
            if (!def.controller.empty()) checkClass(id, def);
        }
        checkInstanceProps();
        return std::move(problems_);
    }

private:
    void add(const std::string& clip, std::string pointer, std::string message) {
        DefProblem p{clip, std::move(pointer), std::move(message)};
        if (seen_.insert({p.clip, p.pointer, p.message}).second) problems_.push_back(std::move(p));
    }

    const ControllerClass* classOfDef(const std::string& id) const {
        const auto* def = library_.find(id);
        if (!def || def->controller.empty()) return nullptr;
        auto it = classes_.find(def->controller);
        return it == classes_.end() ? nullptr : &it->second;
    }

    std::string nameOf(clip::TypeTag type) const {
        for (const auto& [name, cls] : classes_) {
            if (cls.type == type) return name;
        }
        return "?";
    }

    static std::string withArticle(const std::string& name) {
        const bool vowel = !name.empty() && std::string("AEIOU").find(name[0]) != std::string::npos;
        return (vowel ? "an " : "a ") + name;
    }

    static std::string describe(const clip::ClipDef& def) {
        if (def.controller.empty()) return "'" + def.id + "' without a controller";
        return "'" + def.id + "' (" + def.controller + ")";
    }

    void checkClass(const std::string& id, const clip::ClipDef& def) {
        const std::string who = "clip '" + id + "' (" + def.controller + ")";
        auto it = classes_.find(def.controller);
        if (it == classes_.end()) {
            add(id, "", who + ": unknown controller class");
            return;
        }
        const ControllerClass& cls = it->second;
        if (def.frameCount < cls.minFrames) {
            add(id, "",
                who + ": needs at least " + std::to_string(cls.minFrames) + " frames, has " +
                    std::to_string(def.frameCount));
        }
        for (const auto& label : cls.requiredLabels) {
            if (!def.frameOf(label)) add(id, "", who + ": no frame label '" + label + "'");
        }
        for (const PartDecl& part : cls.parts) {
            switch (part.kind) {
                case PartDecl::Kind::Child:
                    checkChild(id, def, who, part.name, part.type, part.frames);
                    break;
                case PartDecl::Kind::Numbered: {
                    std::optional<std::string> text;
                    if (auto p = def.props.find(part.firstProp); p != def.props.end())
                        text = p->second;
                    const int first = part.firstOf(text);
                    for (int i = 0; i < part.count; ++i) {
                        checkChild(id, def, who, part.name + std::to_string(first + i), part.type,
                                   part.frames);
                    }
                    break;
                }
                case PartDecl::Kind::Owner:
                    checkOwner(id, def, part);
                    break;
            }
        }
        if (cls.childrenOf) {
            for (const auto& [child, frame] : cls.childrenOf(def))
                checkChild(id, def, who, child, nullptr, {frame});
        }
    }

    // The child is placed on every frame it must be, and every clip placed under its name
    // has the controller the part wants.
    void checkChild(const std::string& id, const clip::ClipDef& def, const std::string& who,
                    const std::string& name, clip::TypeTag type, const std::vector<int>& frames) {
        for (int frame : frames) {
            bool found = false;
            for (const auto& layer : def.layers) {
                if (layer.isInstance() && layer.name == name && layer.onFrame(frame)) found = true;
            }
            if (!found)
                add(id, "", who + ": no child '" + name + "' on frame " + std::to_string(frame));
        }
        if (!type) return;
        for (std::size_t i = 0; i < def.layers.size(); ++i) {
            const auto& layer = def.layers[i];
            if (!layer.isInstance() || layer.name != name) continue;
            auto made = madeBy_.find({id, i});
            if (made == madeBy_.end()) continue;  // an unknown clip: the loader says so
            for (const auto& childId : made->second) {
                const auto* cls = classOfDef(childId);
                if (cls && cls->type == type) continue;
                add(id, "/layers/" + std::to_string(i),
                    who + ": child '" + name + "' is " + describe(*library_.find(childId)) +
                        ", not " + withArticle(nameOf(type)));
            }
        }
    }

    // Every way the definition is put in the tree reaches an owner of the wanted class in
    // exactly the part's number of parent links. Reported at the layer that places it.
    void checkOwner(const std::string& id, const clip::ClipDef& def, const PartDecl& part) {
        // (the definition reached, the placement of `id` that the way starts with)
        std::set<std::pair<std::string, const Placement*>> ways{{id, nullptr}};
        for (int step = 1; step <= part.links; ++step) {
            std::set<std::pair<std::string, const Placement*>> next;
            for (const auto& [at, first] : ways) {
                auto placed = placedIn_.find(at);
                if (placed == placedIn_.end()) {
                    // Nothing places it: never made, unless it is the root.
                    if (at == kRootClip) reportOwner(id, def, part, first, at, step - 1);
                    continue;
                }
                for (const Placement* p : placed->second)
                    next.insert({p->parent, first ? first : p});
            }
            ways = std::move(next);
        }
        for (const auto& [top, first] : ways) {
            const auto* cls = classOfDef(top);
            if (!cls || cls->type != part.type) reportOwner(id, def, part, first, top, part.links);
        }
    }

    void reportOwner(const std::string& id, const clip::ClipDef& def, const PartDecl& part,
                     const Placement* first, const std::string& reached, int links) {
        const std::string rule = "must sit " + std::to_string(part.links) +
                                 (part.links == 1 ? " parent link" : " parent links") + " below " +
                                 withArticle(nameOf(part.type));
        const std::string found =
            links < part.links ? "the root '" + reached + "' is only " + std::to_string(links) +
                                     (links == 1 ? " link up" : " links up")
                               : std::to_string(links) + (links == 1 ? " link" : " links") +
                                     " up is " + describe(*library_.find(reached));
        if (!first) {
            add(id, "", "clip '" + id + "' (" + def.controller + ") " + rule + "; " + found);
            return;
        }
        const auto& layer = library_.find(first->parent)->layers[first->layer];
        add(first->parent, "/layers/" + std::to_string(first->layer),
            "clip '" + first->parent + "': child '" + layer.name + "' is " + describe(def) +
                ", which " + rule + "; here " + found);
    }

    // Controller parameters, per instance: a stage number or a turn that would leave a
    // piece inert at play time is refused now.
    void checkInstanceProps() {
        for (const auto& [id, def] : library_.all()) {
            for (std::size_t i = 0; i < def.layers.size(); ++i) {
                const auto& layer = def.layers[i];
                if (!layer.isInstance() || layer.clipDef.find('{') != std::string::npos) continue;
                const auto* child = library_.find(layer.clipDef);
                if (!child) continue;
                auto it = classes_.find(child->controller);
                if (it == classes_.end() || !it->second.checkProps) continue;
                auto props = child->props;
                for (const auto& [key, value] : layer.props) props[key] = value;
                if (auto problem = it->second.checkProps(props)) {
                    std::string who = "clip '" + id + "'";
                    if (!def.controller.empty()) who += " (" + def.controller + ")";
                    add(id, "",
                        who + ": child '" + layer.name + "' (" + child->controller +
                            "): " + *problem);
                }
            }
        }
    }

    const clip::Library& library_;
    const std::map<std::string, ControllerClass>& classes_;
    std::vector<Placement> placements_;
    std::map<std::string, std::vector<const Placement*>> placedIn_;
    std::map<std::pair<std::string, std::size_t>, std::vector<std::string>> madeBy_;
    std::vector<DefProblem> problems_;
    std::set<std::tuple<std::string, std::string, std::string>> seen_;
};

}  // namespace

std::vector<clip::DefProblem> checkControllers(const clip::Library& library) {
    return Checker(library).run();
}

}  // namespace game
