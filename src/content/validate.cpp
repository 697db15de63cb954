// SPDX-License-Identifier: MIT
#include <set>

#include "content/json_source.hpp"
#include "content/loader.hpp"
#include "content/reader.hpp"

namespace content {

namespace {

// The "{key}" names in a child id, in order.
std::vector<std::string> placeholderKeys(const std::string& id) {
    std::vector<std::string> keys;
    for (std::size_t i = id.find('{'); i != std::string::npos; i = id.find('{', i + 1)) {
        auto close = id.find('}', i);
        if (close == std::string::npos) break;
        keys.push_back(id.substr(i + 1, close - i - 1));
    }
    return keys;
}

std::string substitute(std::string id, const std::map<std::string, std::string>& values) {
    for (const auto& [key, value] : values) {
        std::string token = "{" + key + "}";
        for (std::size_t i = id.find(token); i != std::string::npos;
             i = id.find(token, i + value.size())) {
            id.replace(i, token.size(), value);
        }
    }
    return id;
}

std::string range(int from, int to) {
    return std::to_string(from) + ".." + std::to_string(to);
}

}  // namespace

std::string Error::format() const {
    std::string s = file;
    if (line > 0) s += ':' + std::to_string(line) + ':' + std::to_string(column);
    if (!s.empty()) s += ": ";
    if (!pointer.empty()) s += pointer + ": ";
    return s + message;
}

std::vector<Error> validate(const Content& content, const ExtraCheck& extra) {
    std::vector<Error> errors;
    const auto& defs = content.library.all();
    auto fileOf = [&](const std::string& id) {
        auto it = content.clipFiles.find(id);
        return it == content.clipFiles.end() ? std::string("<library>") : it->second;
    };
    std::vector<std::string> ids;
    for (const auto& [id, def] : defs) ids.push_back(id);

    // Every instance layer that places a clip by its literal id, for placeholder values.
    std::map<std::string, std::vector<const clip::Layer*>> instancesOf;
    for (const auto& [id, def] : defs) {
        for (const auto& layer : def.layers) {
            if (layer.isInstance()) instancesOf[layer.clipDef].push_back(&layer);
        }
    }

    // Which clips each clip places, with the layer that places it.
    std::map<std::string, std::vector<std::pair<std::string, std::size_t>>> edges;

    for (const auto& [id, def] : defs) {
        const std::string file = fileOf(id);
        const std::string base = "/clips" + pointerStep(id);
        auto error = [&](const std::string& ptr, std::string message) {
            errors.push_back({file, ptr, 0, 0, std::move(message)});
        };
        const int n = def.frameCount;
        for (const auto& [label, frame] : def.labels) {
            if (frame < 1 || frame > n) {
                error(base + "/labels" + pointerStep(label),
                      "frame " + std::to_string(frame) + " is out of range " + range(1, n));
            }
        }
        for (std::size_t i = 0; i < def.layers.size(); ++i) {
            const auto& layer = def.layers[i];
            const std::string lp = base + "/layers/" + std::to_string(i);
            bool spanOk = true;
            for (int f : {layer.from, layer.to}) {
                if (f < 1 || f > n) {
                    error(lp + "/frames",
                          "frame " + std::to_string(f) + " is out of range " + range(1, n));
                    spanOk = false;
                    if (layer.from == layer.to) break;
                }
            }
            if (spanOk && layer.from > layer.to) {
                error(lp + "/frames", "frames run backwards: " + std::to_string(layer.from) +
                                          " > " + std::to_string(layer.to));
                spanOk = false;
            }
            for (std::size_t k = 0; spanOk && k < layer.keys.size(); ++k) {
                const auto& key = layer.keys[k];
                std::string kp = lp + "/keys/" + std::to_string(k) + "/frame";
                if (!layer.onFrame(key.frame)) {
                    error(kp, "keyframe " + std::to_string(key.frame) +
                                  " is outside the layer's frames " + range(layer.from, layer.to));
                } else if (k > 0 && key.frame <= layer.keys[k - 1].frame) {
                    error(kp, "keyframe " + std::to_string(key.frame) +
                                  " does not come after keyframe " +
                                  std::to_string(layer.keys[k - 1].frame));
                }
            }
            if (!layer.isInstance()) continue;
            // A controller finds a child by name, so one name means one child at a time.
            for (std::size_t j = 0; spanOk && !layer.name.empty() && j < i; ++j) {
                const auto& other = def.layers[j];
                if (other.isInstance() && other.name == layer.name && other.from <= layer.to &&
                    layer.from <= other.to && other.from <= other.to) {
                    error(lp + "/name", "child name '" + layer.name +
                                            "' is already used by layer " + std::to_string(j) +
                                            " on frames " + range(other.from, other.to));
                    break;
                }
            }
            const std::string& child = layer.clipDef;
            auto keys = placeholderKeys(child);
            if (keys.empty()) {
                if (content.library.find(child)) {
                    edges[id].push_back({child, i});
                } else {
                    std::string hint = nearest(child, ids);
                    error(lp + "/clip", "unknown clip '" + child + "'" +
                                            (hint.empty() ? "" : "; did you mean '" + hint + "'?"));
                }
                continue;
            }
            // The values each placeholder can take: the definition's prop and every instance's.
            std::vector<std::pair<std::string, std::vector<std::string>>> choices;
            bool complete = true;
            for (const auto& key : keys) {
                std::set<std::string> values;
                if (auto it = def.props.find(key); it != def.props.end()) values.insert(it->second);
                if (auto it = instancesOf.find(id); it != instancesOf.end()) {
                    for (const auto* inst : it->second) {
                        if (auto p = inst->props.find(key); p != inst->props.end())
                            values.insert(p->second);
                    }
                }
                if (values.empty()) {
                    error(lp + "/clip", "no value for '{" + key + "}': neither clip '" + id +
                                            "' nor any instance of it sets prop '" + key + "'");
                    complete = false;
                }
                choices.emplace_back(key, std::vector<std::string>(values.begin(), values.end()));
            }
            if (!complete) continue;
            // Every combination of values, as an odometer.
            std::vector<std::size_t> at(choices.size(), 0);
            for (int guard = 0; guard < 10000; ++guard) {
                std::map<std::string, std::string> values;
                std::string with;
                for (std::size_t c = 0; c < choices.size(); ++c) {
                    values[choices[c].first] = choices[c].second[at[c]];
                    with += (with.empty() ? "" : ", ") + choices[c].first + " = " +
                            choices[c].second[at[c]];
                }
                std::string resolved = substitute(child, values);
                if (content.library.find(resolved)) {
                    edges[id].push_back({resolved, i});
                } else {
                    error(lp + "/clip", "unknown clip '" + resolved + "' (from '" + child +
                                            "' with " + with + ")");
                }
                std::size_t c = 0;
                while (c < at.size() && ++at[c] == choices[c].second.size()) at[c++] = 0;
                if (c == at.size()) break;
            }
        }
    }

    // A clip that places itself, directly or through others, would be built without end.
    // An iterative walk, so that a long chain of clips cannot exhaust the stack.
    enum class Mark { New, Open, Done };
    std::map<std::string, Mark> mark;
    for (const auto& [start, def] : defs) {
        if (mark[start] != Mark::New) continue;
        std::vector<std::pair<std::string, std::size_t>> stack{{start, 0}};  // clip, next edge
        mark[start] = Mark::Open;
        while (!stack.empty()) {
            auto& [id, next] = stack.back();
            const auto& out = edges[id];
            if (next == out.size()) {
                mark[id] = Mark::Done;
                stack.pop_back();
                continue;
            }
            const auto& [child, layerIndex] = out[next++];
            Mark& m = mark[child];
            if (m == Mark::New) {
                m = Mark::Open;
                stack.emplace_back(child, 0);
            } else if (m == Mark::Open) {
                std::string loop;
                bool on = false;
                for (const auto& frame : stack) {
                    on = on || frame.first == child;
                    if (on) loop += frame.first + " -> ";
                }
                const std::string& owner = stack.back().first;
                errors.push_back({fileOf(owner),
                                  "/clips" + pointerStep(owner) + "/layers/" +
                                      std::to_string(layerIndex) + "/clip",
                                  0, 0, "clip '" + child + "' contains itself: " + loop + child});
            }
        }
    }

    if (!content.settingsFile.empty() && !content.library.find(content.settings.root)) {
        errors.push_back(
            {content.settingsFile, "/root", 0, 0, "unknown clip '" + content.settings.root + "'"});
    }

    if (extra) {
        std::vector<clip::DefProblem> problems;
        try {
            problems = extra(content.library);
        } catch (const std::exception& e) {
            problems.push_back({"", "", std::string("the extra checks failed: ") + e.what()});
        }
        for (auto& p : problems) {
            Error e{"", "", 0, 0, std::move(p.message)};
            if (!p.clip.empty() && content.library.find(p.clip)) {
                e.file = fileOf(p.clip);
                e.pointer = "/clips" + pointerStep(p.clip) + p.pointer;
            }
            errors.push_back(std::move(e));
        }
    }
    return errors;
}

}  // namespace content
