// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.hpp"
#include "clip/shape.hpp"

namespace clip {

using base::Transform;

/// How a placement moves from one keyframe to the next.
enum class Ease { Linear, In, Out, InOut, Hold };

/// A child's placement at one frame of its parent. Between two keyframes the
/// placement is interpolated by the earlier keyframe's `ease`.
struct Keyframe {
    int frame = 1;
    Transform transform;
    double alpha = 1;
    Ease ease = Ease::Linear;
    friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

/// One entry of a clip's timeline: either a graphic (shapes drawn in the clip's
/// own space) or an instance of another clip definition, present on the frames
/// `from` to `to` inclusive. Layers are listed bottom to top.
struct Layer {
    std::string name;  // instance name; may be empty for anonymous art
    int from = 1;
    int to = 1;
    std::vector<Shape> shapes;                 // a graphic layer when `clipDef` is empty
    std::string clipDef;                       // id of the child's definition; "{key}" in it is
                                               // replaced by the parent clip's prop `key`
                                               // ("Course{stage}" -> "Course7")
    std::vector<Keyframe> keys;                // placement over the span; none = identity
    std::map<std::string, std::string> props;  // controller parameters of this instance
    [[nodiscard]] bool isInstance() const { return !clipDef.empty(); }
    [[nodiscard]] bool onFrame(int f) const { return f >= from && f <= to; }
    friend bool operator==(const Layer&, const Layer&) = default;
};

/// A clip definition: frames numbered from 1, labels, and the timeline.
struct ClipDef {
    std::string id;
    std::string controller;  // controller class bound at creation; empty = none
    int frameCount = 1;
    std::map<std::string, int> labels;
    std::vector<Layer> layers;
    /// Controller parameters ("stage": "7", "turnStep": "-2"); an instance's own
    /// props override these.
    std::map<std::string, std::string> props;

    /// Frame of a label, or nullopt.
    [[nodiscard]] std::optional<int> frameOf(const std::string& label) const {
        auto it = labels.find(label);
        if (it == labels.end()) return std::nullopt;
        return it->second;
    }
    friend bool operator==(const ClipDef&, const ClipDef&) = default;
};

/// Every clip definition of the content, by id. Immutable once loaded.
class Library {
public:
    /// Adds or replaces a definition.
    void add(ClipDef def) { defs_[def.id] = std::move(def); }
    [[nodiscard]] const ClipDef* find(const std::string& id) const {
        auto it = defs_.find(id);
        return it == defs_.end() ? nullptr : &it->second;
    }
    [[nodiscard]] const std::map<std::string, ClipDef>& all() const { return defs_; }

    friend bool operator==(const Library&, const Library&) = default;

private:
    std::map<std::string, ClipDef> defs_;
};

/// One place where a definition is placed: layer `layer` of `parent` makes a `child`.
struct Placement {
    std::string parent;
    std::size_t layer = 0;
    std::string child;
};

/// Every placement of the library, in definition and layer order. A "{key}" id is resolved
/// by every value of the prop `key` that the placing definition or any instance of it sets;
/// ids that name no definition are left out (the loader reports them).
[[nodiscard]] std::vector<Placement> placementsOf(const Library& library);

/// A problem of one definition found by a check over the whole library.
struct DefProblem {
    std::string clip;     ///< the definition's id; empty: the library as a whole
    std::string pointer;  ///< JSON pointer inside the definition ("/layers/3"); empty: all of it
    std::string message;
    friend bool operator==(const DefProblem&, const DefProblem&) = default;
};

/// Whether the keys of `layer` come in frame order (equal frames side by side are fine).
[[nodiscard]] bool keysInFrameOrder(const Layer& layer);

/// The placement of `layer` at `frame` (identity when it has no keys).
/// Returns the transform and the alpha. `inFrameOrder` tells that keysInFrameOrder(layer)
/// holds: the two keys around `frame` are then found by halving instead of a pass over all.
std::pair<Transform, double> placementAt(const Layer& layer, int frame, bool inFrameOrder = false);

}  // namespace clip
