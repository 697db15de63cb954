// SPDX-License-Identifier: MIT
#include "clip/clip_def.hpp"

namespace clip {

namespace {

double eased(Ease ease, double t) {
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::In:
            return t * t;
        case Ease::Out:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOut:
            return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::Hold:
            return 0;
    }
    return t;
}

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

}  // namespace

std::pair<Transform, double> placementAt(const Layer& layer, int frame) {
    if (layer.keys.empty()) return {Transform{}, 1.0};
    // The keyframe at or before `frame` and the one after it; keys need not be sorted.
    const Keyframe* before = nullptr;
    const Keyframe* after = nullptr;
    const Keyframe* first = &layer.keys.front();
    for (const auto& k : layer.keys) {
        if (k.frame < first->frame) first = &k;
        if (k.frame <= frame && (!before || k.frame >= before->frame)) before = &k;
        if (k.frame > frame && (!after || k.frame < after->frame)) after = &k;
    }
    if (!before) return {first->transform, first->alpha};
    if (!after || before->frame == frame) return {before->transform, before->alpha};
    double t =
        eased(before->ease, double(frame - before->frame) / double(after->frame - before->frame));
    const Transform& a = before->transform;
    const Transform& b = after->transform;
    Transform out{lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.rotation, b.rotation, t),
                  lerp(a.scaleX, b.scaleX, t), lerp(a.scaleY, b.scaleY, t)};
    return {out, lerp(before->alpha, after->alpha, t)};
}

}  // namespace clip
