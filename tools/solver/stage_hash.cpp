// SPDX-License-Identifier: MIT
#include "stage_hash.hpp"

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

namespace solver {

namespace {

using nlohmann::json;

// "{key}" in a child's id, filled from the placing clip's props (instance first).
std::string resolvedId(const std::string& id, const std::map<std::string, std::string>& props) {
    std::string out;
    for (std::size_t i = 0; i < id.size();) {
        const auto open = id.find('{', i);
        if (open == std::string::npos) {
            out += id.substr(i);
            break;
        }
        const auto close = id.find('}', open);
        if (close == std::string::npos) {
            out += id.substr(i);
            break;
        }
        out += id.substr(i, open - i);
        const auto it = props.find(id.substr(open + 1, close - open - 1));
        out += it != props.end() ? it->second : id.substr(open, close - open + 1);
        i = close + 1;
    }
    return out;
}

json colorJson(const std::optional<clip::Color>& c) {
    if (!c) return nullptr;
    return json::array({c->r, c->g, c->b, c->a});
}

json pointsJson(const std::vector<base::Vec2>& points) {
    json out = json::array();
    for (const auto& p : points) out.push_back(json::array({p.x, p.y}));
    return out;
}

json shapeJson(const clip::Shape& shape) {
    json j;
    std::visit(
        [&](const auto& g) {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, clip::Polygon>) {
                j["polygon"] = pointsJson(g.points);
            } else if constexpr (std::is_same_v<G, clip::Circle>) {
                j["circle"] = json::array({g.center.x, g.center.y, g.radius});
            } else if constexpr (std::is_same_v<G, clip::RoundRect>) {
                j["roundRect"] = json::array({g.x, g.y, g.w, g.h, g.radius});
            } else if constexpr (std::is_same_v<G, clip::Polyline>) {
                j["polyline"] = {{"points", pointsJson(g.points)},
                                 {"width", g.width},
                                 {"join", static_cast<int>(g.join)},
                                 {"cap", static_cast<int>(g.cap)},
                                 {"closed", g.closed}};
            } else {
                j["text"] = {{"text", g.text},
                             {"size", g.size},
                             {"pos", json::array({g.pos.x, g.pos.y})},
                             {"align", static_cast<int>(g.align)},
                             {"bold", g.bold}};
            }
        },
        shape.geometry);
    j["fill"] = colorJson(shape.paint.fill);
    j["stroke"] = colorJson(shape.paint.stroke);
    j["strokeWidth"] = shape.paint.strokeWidth;
    j["join"] = static_cast<int>(shape.paint.join);
    return j;
}

json defJson(const clip::ClipDef& def) {
    json layers = json::array();
    for (const auto& layer : def.layers) {
        json keys = json::array();
        for (const auto& k : layer.keys) {
            keys.push_back({{"frame", k.frame},
                            {"x", k.transform.x},
                            {"y", k.transform.y},
                            {"rotation", k.transform.rotation},
                            {"scaleX", k.transform.scaleX},
                            {"scaleY", k.transform.scaleY},
                            {"alpha", k.alpha},
                            {"ease", static_cast<int>(k.ease)}});
        }
        json shapes = json::array();
        for (const auto& s : layer.shapes) shapes.push_back(shapeJson(s));
        layers.push_back({{"name", layer.name},
                          {"from", layer.from},
                          {"to", layer.to},
                          {"clip", layer.clipDef},
                          {"keys", keys},
                          {"props", layer.props},
                          {"shapes", shapes}});
    }
    return {{"controller", def.controller},
            {"frames", def.frameCount},
            {"labels", def.labels},
            {"props", def.props},
            {"layers", layers}};
}

}  // namespace

std::string courseId(int stage) {
    return "Course" + std::to_string(stage);
}

std::vector<std::string> stageClipIds(const clip::Library& library, int stage) {
    std::set<std::string> seen;
    // Each id with the props of the instance that placed it, for "{key}" children.
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> todo{
        {courseId(stage), {}}};
    while (!todo.empty()) {
        auto [id, instanceProps] = std::move(todo.back());
        todo.pop_back();
        if (!seen.insert(id).second) continue;
        const clip::ClipDef* def = library.find(id);
        if (!def) continue;
        auto props = def->props;
        for (const auto& [k, v] : instanceProps) props[k] = v;
        for (const auto& layer : def->layers) {
            if (layer.isInstance())
                todo.emplace_back(resolvedId(layer.clipDef, props), layer.props);
        }
    }
    return {seen.begin(), seen.end()};
}

std::string stageCanonicalJson(const clip::Library& library, int stage) {
    json all = json::object();
    for (const auto& id : stageClipIds(library, stage)) {
        const clip::ClipDef* def = library.find(id);
        all[id] = def ? defJson(*def) : json(nullptr);
    }
    return all.dump();
}

std::string stageHash(const clip::Library& library, int stage) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : stageCanonicalJson(library, stage)) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace solver
