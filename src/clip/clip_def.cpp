// SPDX-License-Identifier: MIT
#include "clip/clip_def.hpp"

#include <algorithm>
#include <set>

namespace clip {

namespace {

// Maps progress `t` between two keyframes to the share of the change applied. Halfway (t = 0.5),
// In gives 0.25 and Out 0.75.
double eased(Ease ease, double t) {
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::In:
            return t * t;
        case Ease::Out:
            return 1 - (1 - t) * (1 - t);
        // The two halves meet at t = 0.5, where both formulas give 0.5, so the motion has no jump.
        case Ease::InOut:
            return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        // No share of the change at all: the earlier placement stands until the later key's own
        // frame, where that key takes over as `before`.
        case Ease::Hold:
            return 0;
    }
    return t;
}

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

}  // namespace

// The comparison is strict, so keys on equal frames pass in either order; an empty list passes
// too.
bool keysInFrameOrder(const Layer& layer) {
    return std::is_sorted(layer.keys.begin(), layer.keys.end(),
                          [](const Keyframe& a, const Keyframe& b) { return a.frame < b.frame; });
}

std::pair<Transform, double> placementAt(const Layer& layer, int frame, bool inFrameOrder) {
    if (layer.keys.empty()) return {Transform{}, 1.0};
    // The keyframe at or before `frame` (the last of equal frames) and the one after it (the
    // first of equal frames); keys need not be sorted.
    const Keyframe* before = nullptr;
    const Keyframe* after = nullptr;
    // With sorted keys the front is already the earliest; only the scan below has to look for it.
    const Keyframe* first = &layer.keys.front();
    if (inFrameOrder) {
        // Finds the first key past `frame`. With keys on 1, 5, 5, 9 and frame 5 that is 9, and the
        // one before it is the second 5. Unsorted keys would break this search.
        auto it = std::upper_bound(layer.keys.begin(), layer.keys.end(), frame,
                                   [](int f, const Keyframe& k) { return f < k.frame; });
        if (it != layer.keys.begin()) before = &*(it - 1);
        if (it != layer.keys.end()) after = &*it;
    } else {
        for (const auto& k : layer.keys) {
            if (k.frame < first->frame) first = &k;
            // `>=` lets the later of equal frames win here, while `<` below keeps the earlier, so
            // both branches pick the same keys.
            if (k.frame <= frame && (!before || k.frame >= before->frame)) before = &k;
            if (k.frame > frame && (!after || k.frame < after->frame)) after = &k;
        }
    }
    // Ahead of the earliest key, its placement holds; nothing is extrapolated.
    if (!before) return {first->transform, first->alpha};
    // Past the last key its placement holds, and on a key's own frame its values are returned
    // exactly, without easing.
    if (!after || before->frame == frame) return {before->transform, before->alpha};
    // `after` lies past `frame` and `before` does not, so the divisor is at least 1. Keys on 1 and
    // 5 at frame 2 give 0.25, which In turns into 0.0625: x from 0 to 80 is then 5.
    double t =
        eased(before->ease, double(frame - before->frame) / double(after->frame - before->frame));
    const Transform& a = before->transform;
    const Transform& b = after->transform;
    // Rotation is blended as a plain number: from 350 to 10 it passes through 180, not through 0.
    Transform out{lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.rotation, b.rotation, t),
                  lerp(a.scaleX, b.scaleX, t), lerp(a.scaleY, b.scaleY, t)};
    return {out, lerp(before->alpha, after->alpha, t)};
}

std::vector<Placement> placementsOf(const Library& library) {
    const auto& defs = library.all();
    // Instances of each definition, for the values of its placeholders.
    std::map<std::string, std::vector<const Layer*>> instancesOf;
    for (const auto& [id, def] : defs) {
        for (const auto& layer : def.layers) {
            if (layer.isInstance()) instancesOf[layer.clipDef].push_back(&layer);
        }
    }
    std::vector<Placement> out;
    for (const auto& [id, def] : defs) {
        for (std::size_t i = 0; i < def.layers.size(); ++i) {
            const std::string& pattern = def.layers[i].clipDef;
            if (pattern.empty()) continue;
            // Every id the pattern can become, one placeholder at a time.
            std::set<std::string> ids{pattern};
            // Each pass replaces the first placeholder of every text, so "Course{stage}" with
            // values 7 and 8 becomes "Course7" and "Course8", and the next pass, finding no
            // braces, ends the loop. Values may hold placeholders themselves; the size limit stops
            // combinations from multiplying without bound.
            for (;;) {
                std::set<std::string> next;
                bool expanded = false;
                for (const auto& text : ids) {
                    auto open = text.find('{');
                    auto close = open == std::string::npos ? open : text.find('}', open);
                    if (close == std::string::npos) {
                        next.insert(text);
                        continue;
                    }
                    expanded = true;
                    const std::string key = text.substr(open + 1, close - open - 1);
                    std::set<std::string> values;
                    if (auto it = def.props.find(key); it != def.props.end())
                        values.insert(it->second);
                    if (auto it = instancesOf.find(id); it != instancesOf.end()) {
                        for (const Layer* inst : it->second) {
                            if (auto p = inst->props.find(key); p != inst->props.end())
                                values.insert(p->second);
                        }
                    }
                    // With no value for the key nothing is inserted, so that text drops out.
                    for (const auto& v : values)
                        next.insert(text.substr(0, open) + v + text.substr(close + 1));
                }
                ids = std::move(next);
                if (!expanded || ids.size() > 10000) break;
            }
            // The set yields each child once per layer, in text order, even when several instances
            // set the same value.
            for (const auto& child : ids) {
                if (library.find(child)) out.push_back({id, i, child});
            }
        }
    }
    return out;
}

}  // namespace clip
