// SPDX-License-Identifier: MIT
#include "content/reader.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "content/json_source.hpp"

namespace content {

namespace {

using clip::Vec2;
using nlohmann::json;

std::string got(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return v.get<bool>() ? "true" : "false";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "the number " + v.dump();
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        default:
            return "something else";
    }
}

std::string joinList(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
    return out;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

template <class E>
struct Choice {
    const char* name;
    E value;
};

// A JSON pointer made into text only when an error names it: each step refers to the
// one it extends, which must outlive it (a step made inside a call's arguments does).
class Ptr {
public:
    Ptr() = default;  // the whole document
    Ptr operator/(std::string_view key) const { return Ptr(this, key); }
    Ptr operator/(std::size_t index) const { return Ptr(this, index); }
    [[nodiscard]] std::string str() const {
        if (!parent_) return {};
        std::string out = parent_->str();
        if (isIndex_)
            out += "/" + std::to_string(index_);
        else
            out += pointerStep(key_);
        return out;
    }

private:
    Ptr(const Ptr* parent, std::string_view key) : parent_(parent), key_(key) {}
    Ptr(const Ptr* parent, std::size_t index) : parent_(parent), index_(index), isIndex_(true) {}
    const Ptr* parent_ = nullptr;
    std::string_view key_;
    std::size_t index_ = 0;
    bool isIndex_ = false;
};

const std::vector<std::string> kShapeKinds = {"polygon", "circle", "roundRect", "polyline", "text"};

// Reads one file's values, collecting every mistake with its JSON pointer.
class Reader {
public:
    Reader(const std::string& file, std::vector<Error>& errors) : file_(file), errors_(errors) {}

    void error(const Ptr& ptr, std::string message) {
        errors_.push_back({file_, ptr.str(), 0, 0, std::move(message)});
    }
    void wrongType(const Ptr& ptr, const std::string& expected, const json& v) {
        error(ptr, "expected " + expected + ", got " + got(v));
    }

    bool isObject(const json& v, const Ptr& ptr) {
        if (v.is_object()) return true;
        wrongType(ptr, "an object", v);
        return false;
    }

    /// Reports every key of `obj` that is not in `allowed`, with the nearest allowed one.
    void checkKeys(const json& obj, const Ptr& ptr,
                   std::initializer_list<std::string_view> allowedKeys) {
        for (const auto& [key, value] : obj.items()) {
            if (std::find(allowedKeys.begin(), allowedKeys.end(), key) != allowedKeys.end())
                continue;
            std::vector<std::string> allowed(allowedKeys.begin(), allowedKeys.end());
            std::string hint = nearest(key, allowed);
            error(ptr / key, "unknown key '" + key + "'; " +
                                 (hint.empty() ? "expected one of: " + joinList(allowed)
                                               : "did you mean '" + hint + "'?"));
        }
    }

    static const json* member(const json& obj, const char* key) {
        auto it = obj.find(key);
        return it == obj.end() ? nullptr : &*it;
    }

    const json* required(const json& obj, const Ptr& ptr, const char* key) {
        const json* v = member(obj, key);
        if (!v) error(ptr, std::string("missing required key '") + key + "'");
        return v;
    }

    std::optional<double> number(const json& v, const Ptr& ptr) {
        if (v.is_number()) return v.get<double>();
        wrongType(ptr, "a number", v);
        return std::nullopt;
    }

    std::optional<int> integer(const json& v, const Ptr& ptr) {
        if (v.is_number_integer()) {
            if (v.is_number_unsigned()
                    ? v.get<std::uint64_t>() <= INT_MAX
                    : v.get<std::int64_t>() >= INT_MIN && v.get<std::int64_t>() <= INT_MAX) {
                return static_cast<int>(v.get<std::int64_t>());
            }
            error(ptr, "the number " + v.dump() + " is too large");
            return std::nullopt;
        }
        wrongType(ptr, "an integer", v);
        return std::nullopt;
    }

    std::optional<std::string> string(const json& v, const Ptr& ptr) {
        if (v.is_string()) return v.get<std::string>();
        wrongType(ptr, "a string", v);
        return std::nullopt;
    }

    std::optional<std::string> nonEmptyString(const json& v, const Ptr& ptr) {
        auto s = string(v, ptr);
        if (s && s->empty()) {
            error(ptr, "must not be empty");
            return std::nullopt;
        }
        return s;
    }

    std::optional<bool> boolean(const json& v, const Ptr& ptr) {
        if (v.is_boolean()) return v.get<bool>();
        wrongType(ptr, "true or false", v);
        return std::nullopt;
    }

    /// Exactly `n` numbers (or `n - 1` when the last one may be left out); `form` names them.
    std::optional<std::vector<double>> numbers(const json& v, const Ptr& ptr, std::size_t n,
                                               std::string_view form, bool lastOptional = false) {
        if (!v.is_array()) {
            wrongType(ptr, "an array " + std::string(form), v);
            return std::nullopt;
        }
        if (v.size() != n && !(lastOptional && v.size() == n - 1)) {
            std::string count = lastOptional ? std::to_string(n - 1) + " or " + std::to_string(n)
                                             : std::to_string(n);
            error(ptr, "expected " + count + " numbers " + std::string(form) + ", got " +
                           std::to_string(v.size()));
            return std::nullopt;
        }
        std::vector<double> out;
        bool ok = true;
        for (std::size_t i = 0; i < v.size(); ++i) {
            auto x = number(v[i], ptr / i);
            ok = ok && x.has_value();
            out.push_back(x.value_or(0));
        }
        if (!ok) return std::nullopt;
        return out;
    }

    std::optional<Vec2> point(const json& v, const Ptr& ptr) {
        auto xy = numbers(v, ptr, 2, "[x, y]");
        if (!xy) return std::nullopt;
        return Vec2{(*xy)[0], (*xy)[1]};
    }

    std::optional<std::vector<Vec2>> points(const json& v, const Ptr& ptr, std::size_t least,
                                            const char* kind) {
        if (!v.is_array()) {
            wrongType(ptr, "an array of points [[x, y], ...]", v);
            return std::nullopt;
        }
        if (v.size() < least) {
            error(ptr, std::string("a ") + kind + " needs at least " + std::to_string(least) +
                           " points, got " + std::to_string(v.size()));
            return std::nullopt;
        }
        std::vector<Vec2> out;
        bool ok = true;
        for (std::size_t i = 0; i < v.size(); ++i) {
            auto p = point(v[i], ptr / i);
            ok = ok && p.has_value();
            out.push_back(p.value_or(Vec2{}));
        }
        if (!ok) return std::nullopt;
        return out;
    }

    /// Reports a negative value of the quantity `what`; true when it is sound.
    bool nonNegative(double x, const json& v, const Ptr& ptr, const char* what) {
        if (x >= 0) return true;
        error(ptr, std::string(what) + " must not be negative, got " + v.dump());
        return false;
    }

    std::optional<clip::Color> colour(const json& v, const Ptr& ptr) {
        if (!v.is_string()) {
            wrongType(ptr, "a colour \"#rrggbb\" or \"#rrggbbaa\"", v);
            return std::nullopt;
        }
        auto s = v.get<std::string>();
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#';
        for (std::size_t i = 1; ok && i < s.size(); ++i) ok = hex(s[i]) >= 0;
        if (!ok) {
            error(ptr, "bad colour '" + s + "'; expected \"#rrggbb\" or \"#rrggbbaa\"");
            return std::nullopt;
        }
        auto byte = [&](std::size_t i) {
            return static_cast<std::uint8_t>(hex(s[i]) * 16 + hex(s[i + 1]));
        };
        clip::Color c{byte(1), byte(3), byte(5), 255};
        if (s.size() == 9) c.a = byte(7);
        return c;
    }

    template <class E>
    std::optional<E> choice(const json& v, const Ptr& ptr, const std::string& what,
                            const std::vector<Choice<E>>& table) {
        auto names = [&] {
            std::vector<std::string> out;
            for (const auto& c : table) out.emplace_back(c.name);
            return joinList(out);
        };
        if (!v.is_string()) {
            wrongType(ptr, "one of: " + names(), v);
            return std::nullopt;
        }
        const auto& s = v.get_ref<const std::string&>();
        for (const auto& c : table) {
            if (s == c.name) return c.value;
        }
        error(ptr, "unknown " + what + " '" + s + "'; expected one of: " + names());
        return std::nullopt;
    }

    /// Controller parameters: text or numbers, kept as text.
    std::map<std::string, std::string> props(const json& v, const Ptr& ptr) {
        std::map<std::string, std::string> out;
        if (!isObject(v, ptr)) return out;
        for (const auto& [key, value] : v.items()) {
            if (value.is_string())
                out[key] = value.get<std::string>();
            else if (value.is_number())
                out[key] = value.dump();
            else
                wrongType(ptr / key, "a string or a number", value);
        }
        return out;
    }

    std::optional<clip::ClipDef> clipDef(const std::string& id, const json& v, const Ptr& ptr);

    void settings(const json& v, Settings& out);

private:
    std::optional<clip::Layer> layer(const json& v, const Ptr& ptr, int frameCount);
    std::optional<clip::Keyframe> keyframe(const json& v, const Ptr& ptr,
                                           const clip::Keyframe& prev);
    std::optional<clip::Shape> shape(const json& v, const Ptr& ptr);
    std::optional<double> alpha(const json& v, const Ptr& ptr) {
        auto a = number(v, ptr);
        if (a && (*a < 0 || *a > 1)) {
            error(ptr, "alpha must be in 0..1, got " + v.dump());
            return std::nullopt;
        }
        return a;
    }

    const std::string& file_;
    std::vector<Error>& errors_;
};

const std::vector<Choice<clip::Ease>> kEases = {{"linear", clip::Ease::Linear},
                                                {"in", clip::Ease::In},
                                                {"out", clip::Ease::Out},
                                                {"inOut", clip::Ease::InOut},
                                                {"hold", clip::Ease::Hold}};
const std::vector<Choice<clip::LineJoin>> kJoins = {{"miter", clip::LineJoin::Miter},
                                                    {"round", clip::LineJoin::Round},
                                                    {"bevel", clip::LineJoin::Bevel}};
const std::vector<Choice<clip::LineCap>> kCaps = {{"butt", clip::LineCap::Butt},
                                                  {"round", clip::LineCap::Round},
                                                  {"square", clip::LineCap::Square}};
const std::vector<Choice<clip::TextAlign>> kAligns = {{"left", clip::TextAlign::Left},
                                                      {"center", clip::TextAlign::Center},
                                                      {"right", clip::TextAlign::Right}};

// A "{key}" placeholder in a child id must be closed and name a key.
bool placeholdersWellFormed(const std::string& id) {
    std::size_t i = 0;
    while ((i = id.find_first_of("{}", i)) != std::string::npos) {
        if (id[i] == '}') return false;
        auto close = id.find_first_of("{}", i + 1);
        if (close == std::string::npos || id[close] != '}' || close == i + 1) return false;
        i = close + 1;
    }
    return true;
}

std::optional<clip::ClipDef> Reader::clipDef(const std::string& id, const json& v, const Ptr& ptr) {
    if (id.empty()) {
        error(ptr, "a clip id must not be empty");
        return std::nullopt;
    }
    if (id.find_first_of("{}") != std::string::npos) {
        error(ptr, "a clip id must not contain '{' or '}'");
        return std::nullopt;
    }
    if (!isObject(v, ptr)) return std::nullopt;
    checkKeys(v, ptr, {"controller", "frames", "labels", "props", "layers"});
    clip::ClipDef def;
    def.id = id;
    if (auto* c = member(v, "controller")) {
        if (auto s = nonEmptyString(*c, ptr / "controller")) def.controller = *s;
    }
    if (auto* f = member(v, "frames")) {
        if (auto n = integer(*f, ptr / "frames")) {
            if (*n < 1)
                error(ptr / "frames", "frames must be at least 1, got " + f->dump());
            else
                def.frameCount = *n;
        }
    }
    const Ptr labelsPtr = ptr / "labels";
    if (auto* labels = member(v, "labels"); labels && isObject(*labels, labelsPtr)) {
        for (const auto& [name, frame] : labels->items()) {
            const Ptr p = labelsPtr / name;
            if (name.empty()) {
                error(p, "a label must not be empty");
                continue;
            }
            if (auto n = integer(frame, p)) def.labels[name] = *n;
        }
    }
    if (auto* p = member(v, "props")) def.props = props(*p, ptr / "props");
    if (auto* layers = member(v, "layers")) {
        const Ptr layersPtr = ptr / "layers";
        if (!layers->is_array()) {
            wrongType(layersPtr, "an array of layers", *layers);
        } else {
            for (std::size_t i = 0; i < layers->size(); ++i) {
                auto l = layer((*layers)[i], layersPtr / i, def.frameCount);
                // A broken layer keeps its place so later layers' pointers stay right.
                def.layers.push_back(l.value_or(clip::Layer{}));
            }
        }
    }
    return def;
}

std::optional<clip::Layer> Reader::layer(const json& v, const Ptr& ptr, int frameCount) {
    if (!isObject(v, ptr)) return std::nullopt;
    checkKeys(
        v, ptr,
        {"name", "clip", "shapes", "frames", "at", "rotation", "scale", "alpha", "keys", "props"});
    clip::Layer layer;
    layer.from = 1;
    layer.to = frameCount;
    bool ok = true;
    const json* clipId = member(v, "clip");
    const json* shapes = member(v, "shapes");
    if (clipId && shapes) {
        error(ptr, "a layer has either 'shapes' or 'clip', not both");
        ok = false;
    } else if (!clipId && !shapes) {
        error(ptr, "missing required key 'shapes' or 'clip'");
        ok = false;
    }
    if (auto* n = member(v, "name")) {
        if (auto s = string(*n, ptr / "name")) layer.name = *s;
    }
    if (clipId) {
        if (auto s = nonEmptyString(*clipId, ptr / "clip")) {
            if (!placeholdersWellFormed(*s)) {
                error(ptr / "clip", "bad placeholder in clip id '" + *s + "'; expected '{key}'");
                ok = false;
            } else {
                layer.clipDef = *s;
            }
        } else {
            ok = false;
        }
    }
    if (auto* f = member(v, "frames")) {
        const Ptr p = ptr / "frames";
        if (f->is_number_integer()) {
            if (auto n = integer(*f, p)) layer.from = layer.to = *n;
        } else if (f->is_array() && f->size() == 2) {
            auto a = integer((*f)[0], p / std::size_t{0});
            auto b = integer((*f)[1], p / std::size_t{1});
            if (a && b) {
                layer.from = *a;
                layer.to = *b;
            }
        } else {
            wrongType(p, "a frame number or [from, to]", *f);
        }
    }
    if (shapes) {
        const Ptr shapesPtr = ptr / "shapes";
        if (!shapes->is_array()) {
            wrongType(shapesPtr, "an array of shapes", *shapes);
        } else {
            for (std::size_t i = 0; i < shapes->size(); ++i) {
                if (auto s = shape((*shapes)[i], shapesPtr / i)) layer.shapes.push_back(*s);
            }
        }
    }
    const json* keys = member(v, "keys");
    static const char* kPlacement[] = {"at", "rotation", "scale", "alpha"};
    bool placed = false;
    for (const char* k : kPlacement) {
        if (!member(v, k)) continue;
        placed = true;
        if (!clipId)
            error(ptr / k, "only an instance layer ('clip') can be placed");
        else if (keys)
            error(ptr / k,
                  std::string("'") + k + "' cannot be used with 'keys'; put it in the keyframes");
    }
    if (keys && !clipId) error(ptr / "keys", "only an instance layer ('clip') can be placed");
    if (auto* p = member(v, "props")) {
        if (!clipId)
            error(ptr / "props", "only an instance layer ('clip') has props");
        else
            layer.props = props(*p, ptr / "props");
    }
    if (clipId && placed && !keys) {
        clip::Keyframe k;
        k.frame = layer.from;
        if (auto* at = member(v, "at")) {
            if (auto xy = point(*at, ptr / "at")) {
                k.transform.x = xy->x;
                k.transform.y = xy->y;
            }
        }
        if (auto* r = member(v, "rotation")) {
            if (auto d = number(*r, ptr / "rotation")) k.transform.rotation = *d;
        }
        if (auto* s = member(v, "scale")) {
            const Ptr p = ptr / "scale";
            if (s->is_number()) {
                k.transform.scaleX = k.transform.scaleY = s->get<double>();
            } else if (!s->is_array()) {
                wrongType(p, "a number or [sx, sy]", *s);
            } else if (auto xy = numbers(*s, p, 2, "[sx, sy]")) {
                k.transform.scaleX = (*xy)[0];
                k.transform.scaleY = (*xy)[1];
            }
        }
        if (auto* a = member(v, "alpha")) {
            if (auto d = alpha(*a, ptr / "alpha")) k.alpha = *d;
        }
        layer.keys.push_back(k);
    }
    if (clipId && keys) {
        const Ptr p = ptr / "keys";
        if (!keys->is_array()) {
            wrongType(p, "an array of keyframes", *keys);
        } else if (keys->empty()) {
            error(p, "expected at least 1 keyframe");
        } else {
            clip::Keyframe prev;  // the first keyframe starts from identity
            for (std::size_t i = 0; i < keys->size(); ++i) {
                if (auto k = keyframe((*keys)[i], p / i, prev)) {
                    layer.keys.push_back(*k);
                    prev = *k;
                } else {
                    ok = false;
                }
            }
        }
    }
    if (!ok) return std::nullopt;
    return layer;
}

std::optional<clip::Keyframe> Reader::keyframe(const json& v, const Ptr& ptr,
                                               const clip::Keyframe& prev) {
    if (!isObject(v, ptr)) return std::nullopt;
    checkKeys(v, ptr,
              {"frame", "x", "y", "rotation", "scale", "scaleX", "scaleY", "alpha", "ease"});
    clip::Keyframe k = prev;
    k.ease = clip::Ease::Linear;  // ease is not carried over: each keyframe says how it leaves
    bool ok = true;
    if (auto* f = required(v, ptr, "frame")) {
        auto n = integer(*f, ptr / "frame");
        ok = n.has_value();
        k.frame = n.value_or(0);
    } else {
        ok = false;
    }
    auto read = [&](const char* key, double& into) {
        if (auto* x = member(v, key)) {
            if (auto d = number(*x, ptr / key)) into = *d;
        }
    };
    read("x", k.transform.x);
    read("y", k.transform.y);
    read("rotation", k.transform.rotation);
    if (auto* s = member(v, "scale")) {
        if (member(v, "scaleX") || member(v, "scaleY")) {
            error(ptr / "scale", "'scale' cannot be used with 'scaleX' or 'scaleY'");
        } else if (auto d = number(*s, ptr / "scale")) {
            k.transform.scaleX = k.transform.scaleY = *d;
        }
    }
    read("scaleX", k.transform.scaleX);
    read("scaleY", k.transform.scaleY);
    if (auto* a = member(v, "alpha")) {
        if (auto d = alpha(*a, ptr / "alpha")) k.alpha = *d;
    }
    if (auto* e = member(v, "ease")) {
        if (auto ease = choice(*e, ptr / "ease", "ease", kEases)) k.ease = *ease;
    }
    if (!ok) return std::nullopt;
    return k;
}

std::optional<clip::Shape> Reader::shape(const json& v, const Ptr& ptr) {
    if (!isObject(v, ptr)) return std::nullopt;
    std::vector<std::string> kinds;
    for (const auto& k : kShapeKinds) {
        if (member(v, k.c_str())) kinds.push_back(k);
    }
    if (kinds.size() > 1) {
        error(ptr / kinds[1],
              "a shape has one kind, got both '" + kinds[0] + "' and '" + kinds[1] + "'");
        return std::nullopt;
    }
    if (kinds.empty()) {
        static const std::vector<std::string> kPaintKeys = {
            "fill",   "stroke", "strokeWidth", "join",  "width", "cap",
            "closed", "size",   "pos",         "align", "bold"};
        for (const auto& [key, value] : v.items()) {
            if (std::find(kPaintKeys.begin(), kPaintKeys.end(), key) != kPaintKeys.end()) continue;
            std::string hint = nearest(key, kShapeKinds);
            error(ptr / key, "unknown shape kind '" + key + "'; " +
                                 (hint.empty() ? "expected one of: " + joinList(kShapeKinds)
                                               : "did you mean '" + hint + "'?"));
            return std::nullopt;
        }
        error(ptr, "missing shape kind; expected one of: " + joinList(kShapeKinds));
        return std::nullopt;
    }
    const std::string& kind = kinds[0];
    if (kind == "polyline")
        checkKeys(v, ptr, {"polyline", "fill", "stroke", "width", "join", "cap", "closed"});
    else if (kind == "text")
        checkKeys(
            v, ptr,
            {"text", "fill", "stroke", "strokeWidth", "join", "size", "pos", "align", "bold"});
    else
        checkKeys(v, ptr, {kind, "fill", "stroke", "strokeWidth", "join"});

    clip::Shape shape;
    bool ok = true;
    if (auto* f = member(v, "fill")) shape.paint.fill = colour(*f, ptr / "fill");
    if (auto* s = member(v, "stroke")) {
        shape.paint.stroke = colour(*s, ptr / "stroke");
        shape.paint.strokeWidth = 1;  // an outline is one unit wide unless told
    }
    if (auto* w = member(v, "strokeWidth")) {
        if (auto d = number(*w, ptr / "strokeWidth");
            d && nonNegative(*d, *w, ptr / "strokeWidth", "strokeWidth")) {
            shape.paint.strokeWidth = *d;
        }
    }
    if (auto* j = member(v, "join")) {
        if (auto join = choice(*j, ptr / "join", "join", kJoins)) shape.paint.join = *join;
    }
    const json& g = v[kind];
    const Ptr gp = ptr / kind;
    if (kind == "polygon") {
        auto pts = points(g, gp, 3, "polygon");
        ok = pts.has_value();
        if (pts) shape.geometry = clip::Polygon{*pts};
    } else if (kind == "circle") {
        auto n = numbers(g, gp, 3, "[cx, cy, r]");
        ok = n && nonNegative((*n)[2], g[2], gp / std::size_t{2}, "radius");
        if (ok) shape.geometry = clip::Circle{{(*n)[0], (*n)[1]}, (*n)[2]};
    } else if (kind == "roundRect") {
        auto n = numbers(g, gp, 5, "[x, y, w, h, r]", true);
        ok = n.has_value();
        if (n) {
            if (n->size() == 4) n->push_back(0);
            static const char* kNames[] = {"width", "height", "radius"};
            for (int i = 0; i < 3; ++i) {
                if (!nonNegative((*n)[2 + i], g.size() > 2u + i ? g[2 + i] : json(0),
                                 gp / static_cast<std::size_t>(2 + i), kNames[i])) {
                    ok = false;
                }
            }
            if (ok) shape.geometry = clip::RoundRect{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4]};
        }
    } else if (kind == "polyline") {
        clip::Polyline line;
        auto pts = points(g, gp, 2, "polyline");
        ok = pts.has_value();
        if (pts) line.points = *pts;
        if (auto* w = member(v, "width")) {
            if (auto d = number(*w, ptr / "width");
                d && nonNegative(*d, *w, ptr / "width", "width"))
                line.width = *d;
        }
        line.join = shape.paint.join;
        if (auto* c = member(v, "cap")) {
            if (auto cap = choice(*c, ptr / "cap", "cap", kCaps)) line.cap = *cap;
        }
        if (auto* c = member(v, "closed")) {
            if (auto b = boolean(*c, ptr / "closed")) line.closed = *b;
        }
        shape.geometry = line;
    } else {
        clip::Text text;
        auto s = string(g, gp);
        ok = s.has_value();
        if (s) text.text = *s;
        if (auto* z = member(v, "size")) {
            if (auto d = number(*z, ptr / "size")) {
                if (*d <= 0)
                    error(ptr / "size", "size must be greater than 0, got " + z->dump());
                else
                    text.size = *d;
            }
        }
        if (auto* p = member(v, "pos")) {
            if (auto xy = point(*p, ptr / "pos")) text.pos = *xy;
        }
        if (auto* a = member(v, "align")) {
            if (auto align = choice(*a, ptr / "align", "align", kAligns)) text.align = *align;
        }
        if (auto* b = member(v, "bold")) {
            if (auto x = boolean(*b, ptr / "bold")) text.bold = *x;
        }
        shape.geometry = text;
    }
    if (!ok) return std::nullopt;
    return shape;
}

void Reader::settings(const json& v, Settings& out) {
    const Ptr root;
    if (!isObject(v, root)) return;
    checkKeys(v, root, {"$schema", "frameRate", "stage", "root", "font", "sounds"});
    if (auto* s = required(v, root, "$schema")) string(*s, root / "$schema");
    if (auto* f = member(v, "frameRate")) {
        if (auto n = integer(*f, root / "frameRate")) {
            if (*n < 1)
                error(root / "frameRate", "frameRate must be at least 1, got " + f->dump());
            else
                out.frameRate = *n;
        }
    }
    if (auto* s = member(v, "stage")) {
        if (auto wh = numbers(*s, root / "stage", 2, "[width, height]")) {
            if ((*wh)[0] <= 0 || (*wh)[1] <= 0) {
                error(root / "stage", "the stage size must be greater than 0, got " + s->dump());
            } else {
                out.stageWidth = (*wh)[0];
                out.stageHeight = (*wh)[1];
            }
        }
    }
    if (auto* r = member(v, "root")) {
        if (auto s = nonEmptyString(*r, root / "root")) out.root = *s;
    }
    if (auto* f = member(v, "font")) {
        if (auto s = string(*f, root / "font")) out.font = *s;
    }
    const Ptr sounds = root / "sounds";
    if (auto* s = member(v, "sounds"); s && isObject(*s, sounds)) {
        out.sounds.clear();
        for (const auto& [name, fileName] : s->items()) {
            if (auto f = nonEmptyString(fileName, sounds / name)) out.sounds[name] = *f;
        }
    }
}

}  // namespace

std::string nearest(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    std::size_t bestDistance = SIZE_MAX;
    for (const auto& c : candidates) {
        std::size_t d = editDistance(lower(word), lower(c));
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    if (bestDistance <= std::max<std::size_t>(1, word.size() / 3)) return best;
    return {};
}

void readClips(const nlohmann::json& root, const std::string& file,
               std::vector<clip::ClipDef>& clips, std::vector<Error>& errors) {
    Reader r(file, errors);
    const Ptr top;
    if (!r.isObject(root, top)) return;
    r.checkKeys(root, top, {"$schema", "clips"});
    if (auto* s = r.required(root, top, "$schema")) r.string(*s, top / "$schema");
    const json* all = r.required(root, top, "clips");
    const Ptr clipsPtr = top / "clips";
    if (!all || !r.isObject(*all, clipsPtr)) return;
    for (const auto& [id, def] : all->items()) {
        if (auto d = r.clipDef(id, def, clipsPtr / id)) clips.push_back(std::move(*d));
    }
}

void readSettings(const nlohmann::json& root, const std::string& file, Settings& settings,
                  std::vector<Error>& errors) {
    Reader r(file, errors);
    r.settings(root, settings);
}

}  // namespace content
