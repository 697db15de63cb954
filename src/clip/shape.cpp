// SPDX-License-Identifier: MIT
// Point-in-shape tests and bounds of the analytic shapes.
//
// Strokes are centred on their path. Joins: Round adds a disc of the half width at the
// vertex; Bevel adds the triangle between the vertex and the two outer corners; Miter adds
// the quadrilateral up to the miter tip while the miter length is at most kMiterLimit
// stroke widths, and falls back to Bevel beyond that. Caps: Butt ends flat at the end
// point, Square extends the segment by half the width, Round adds a disc.
#include <algorithm>
#include <cmath>

#include "clip/internal.hpp"

namespace clip {

namespace {

using base::cross;
using base::dot;
using base::length;

constexpr double kMiterLimit = 4;

Vec2 unit(Vec2 v) {
    double l = length(v);
    return l > 0 ? v * (1 / l) : Vec2{};
}
// The normal on the left of a direction in y-down space.
Vec2 normalOf(Vec2 d) {
    return {d.y, -d.x};
}

bool inTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    double d1 = cross(b - a, p - a);
    double d2 = cross(c - b, p - b);
    double d3 = cross(a - c, p - c);
    bool hasNeg = d1 < 0 || d2 < 0 || d3 < 0;
    bool hasPos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(hasNeg && hasPos);
}

bool evenOddInside(const std::vector<Vec2>& pts, Vec2 p) {
    bool inside = false;
    std::size_t n = pts.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vec2& a = pts[i];
        const Vec2& b = pts[j];
        if ((a.y > p.y) != (b.y > p.y)) {
            double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < x) inside = !inside;
        }
    }
    return inside;
}

// The path with repeated points dropped (and the closing duplicate of a closed path).
std::vector<Vec2> cleanPath(const std::vector<Vec2>& in, bool closed) {
    std::vector<Vec2> out;
    out.reserve(in.size());
    for (const auto& p : in) {
        if (out.empty() || !(out.back() == p)) out.push_back(p);
    }
    if (closed && out.size() > 1 && out.front() == out.back()) out.pop_back();
    return out;
}

struct Stroke {
    std::vector<Vec2> pts;
    double half = 0;
    LineJoin join = LineJoin::Round;
    LineCap cap = LineCap::Round;
    bool closed = false;
};

// The outer corners and, for a miter, the tip at an interior vertex `v` between the
// directions d1 (in) and d2 (out). Returns false when the path goes straight on.
struct JoinGeometry {
    Vec2 o1, o2, tip;
    bool miter = false;
};
bool joinAt(const Stroke& s, Vec2 v, Vec2 d1, Vec2 d2, JoinGeometry& out) {
    double turn = cross(d1, d2);
    if (turn == 0 && dot(d1, d2) > 0) return false;
    double side = turn > 0 ? 1 : -1;  // outer side is where the normals point after `side`
    Vec2 n1 = normalOf(d1) * side;
    Vec2 n2 = normalOf(d2) * side;
    out.o1 = v + n1 * s.half;
    out.o2 = v + n2 * s.half;
    out.miter = false;
    if (s.join == LineJoin::Miter) {
        double c = std::sqrt(std::max(0.0, (1 + dot(d1, d2)) / 2));  // cos of half the turn
        if (c > 0 && 1 / c <= kMiterLimit) {
            out.tip = v + unit(n1 + n2) * (s.half / c);
            out.miter = true;
        }
    }
    return true;
}

// Visits every vertex that carries a join, with its neighbours before and after.
template <class F>
void forEachJoin(const Stroke& s, F&& f) {
    std::size_t n = s.pts.size();
    if (n < 2) return;
    if (s.closed && n >= 3) {
        for (std::size_t i = 0; i < n; ++i) f(s.pts[(i + n - 1) % n], s.pts[i], s.pts[(i + 1) % n]);
    } else {
        for (std::size_t i = 1; i + 1 < n; ++i) f(s.pts[i - 1], s.pts[i], s.pts[i + 1]);
    }
}

template <class F>
void forEachSegment(const Stroke& s, F&& f) {
    std::size_t n = s.pts.size();
    for (std::size_t i = 0; i + 1 < n; ++i) f(s.pts[i], s.pts[i + 1]);
    if (s.closed && n >= 3) f(s.pts[n - 1], s.pts[0]);
}

bool strokeContains(const Stroke& s, Vec2 p) {
    if (!(s.half > 0) || s.pts.empty()) return false;
    const double h = s.half;
    if (s.pts.size() == 1) {
        Vec2 d = p - s.pts[0];
        switch (s.cap) {
            case LineCap::Round:
                return length(d) <= h;
            case LineCap::Square:
                return std::abs(d.x) <= h && std::abs(d.y) <= h;
            case LineCap::Butt:
                return false;
        }
        return false;
    }
    bool hit = false;
    const double h2 = h * h;
    forEachSegment(s, [&](Vec2 a, Vec2 b) {
        if (hit) return;
        Vec2 ab = b - a;
        double len2 = dot(ab, ab);
        double t = dot(p - a, ab) / len2;
        if (t < 0 || t > 1) return;
        Vec2 off = p - (a + ab * t);
        if (dot(off, off) <= h2) hit = true;
    });
    if (hit) return true;
    const double reach2 = s.join == LineJoin::Miter ? kMiterLimit * kMiterLimit * h2 : h2;
    forEachJoin(s, [&](Vec2 prev, Vec2 v, Vec2 next) {
        if (hit) return;
        Vec2 dv = p - v;
        if (dot(dv, dv) > reach2) return;  // no join reaches further than this
        if (s.join == LineJoin::Round) {
            hit = true;
            return;
        }
        JoinGeometry j;
        if (!joinAt(s, v, unit(v - prev), unit(next - v), j)) return;
        if (j.miter) {
            hit = inTriangle(p, v, j.o1, j.tip) || inTriangle(p, v, j.tip, j.o2);
        } else {
            hit = inTriangle(p, v, j.o1, j.o2);
        }
    });
    if (hit || s.closed) return hit;
    // Caps at both open ends.
    auto capHit = [&](Vec2 end, Vec2 outward) {
        switch (s.cap) {
            case LineCap::Round:
                return length(p - end) <= h;
            case LineCap::Square: {
                double along = dot(p - end, outward);
                double across = cross(outward, p - end);
                return along >= 0 && along <= h && std::abs(across) <= h;
            }
            case LineCap::Butt:
                return false;
        }
        return false;
    };
    std::size_t n = s.pts.size();
    return capHit(s.pts[0], unit(s.pts[0] - s.pts[1])) ||
           capHit(s.pts[n - 1], unit(s.pts[n - 1] - s.pts[n - 2]));
}

void strokeBoundPoints(const Stroke& s, std::vector<Vec2>& out) {
    if (!(s.half > 0) || s.pts.empty()) return;
    const double h = s.half;
    auto square = [&](Vec2 c) {
        out.push_back({c.x - h, c.y - h});
        out.push_back({c.x + h, c.y + h});
        out.push_back({c.x - h, c.y + h});
        out.push_back({c.x + h, c.y - h});
    };
    if (s.pts.size() == 1) {
        if (s.cap != LineCap::Butt) square(s.pts[0]);
        return;
    }
    forEachSegment(s, [&](Vec2 a, Vec2 b) {
        Vec2 n = normalOf(unit(b - a)) * h;
        out.push_back(a + n);
        out.push_back(a - n);
        out.push_back(b + n);
        out.push_back(b - n);
    });
    forEachJoin(s, [&](Vec2 prev, Vec2 v, Vec2 next) {
        if (s.join == LineJoin::Round) {
            square(v);
            return;
        }
        JoinGeometry j;
        if (joinAt(s, v, unit(v - prev), unit(next - v), j) && j.miter) out.push_back(j.tip);
    });
    if (s.closed) return;
    std::size_t n = s.pts.size();
    auto cap = [&](Vec2 end, Vec2 outward) {
        if (s.cap == LineCap::Round) {
            square(end);
        } else if (s.cap == LineCap::Square) {
            Vec2 e = end + outward * h;
            Vec2 nn = normalOf(outward) * h;
            out.push_back(e + nn);
            out.push_back(e - nn);
        }
    };
    cap(s.pts[0], unit(s.pts[0] - s.pts[1]));
    cap(s.pts[n - 1], unit(s.pts[n - 1] - s.pts[n - 2]));
}

double outlineHalf(const Paint& paint) {
    return paint.stroke && paint.strokeWidth > 0 ? paint.strokeWidth / 2 : 0;
}

// Signed distance to an axis-aligned rounded rectangle (negative inside).
double roundRectDistance(const RoundRect& r, Vec2 p) {
    double w = std::abs(r.w), h = std::abs(r.h);
    double x0 = std::min(r.x, r.x + r.w), y0 = std::min(r.y, r.y + r.h);
    double rad = std::clamp(r.radius, 0.0, std::min(w, h) / 2);
    double cx = x0 + w / 2, cy = y0 + h / 2;
    double qx = std::abs(p.x - cx) - (w / 2 - rad);
    double qy = std::abs(p.y - cy) - (h / 2 - rad);
    double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    double inside = std::min(std::max(qx, qy), 0.0);
    return outside + inside - rad;
}

// Width of one line of text, estimated: narrow for ASCII, square for everything else.
double textWidth(const Text& t) {
    double w = 0;
    for (unsigned char ch : t.text) {
        if (ch < 0x80) {
            w += 0.6 * t.size;
        } else if ((ch & 0xC0) != 0x80) {
            w += 1.0 * t.size;  // first byte of a multi-byte character
        }
    }
    return w;
}

}  // namespace

bool shapeContains(const Shape& shape, Vec2 p) {
    const Paint& paint = shape.paint;
    double half = outlineHalf(paint);
    return std::visit(
        [&](const auto& g) -> bool {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, Polygon>) {
                if (g.points.size() >= 3 && paint.fill && evenOddInside(g.points, p)) return true;
                if (half > 0) {
                    Stroke s{cleanPath(g.points, true), half, paint.join, LineCap::Butt, true};
                    return strokeContains(s, p);
                }
                return false;
            } else if constexpr (std::is_same_v<G, Circle>) {
                double d = length(p - g.center);
                if (paint.fill && d <= g.radius) return true;
                return half > 0 && std::abs(d - g.radius) <= half;
            } else if constexpr (std::is_same_v<G, RoundRect>) {
                double d = roundRectDistance(g, p);
                if (paint.fill && d <= 0) return true;
                return half > 0 && std::abs(d) <= half;
            } else if constexpr (std::is_same_v<G, Polyline>) {
                if (!paint.stroke && !paint.fill) return false;
                Stroke s{cleanPath(g.points, g.closed), g.width / 2, g.join, g.cap, g.closed};
                return strokeContains(s, p);
            } else {
                return false;  // text
            }
        },
        shape.geometry);
}

std::vector<Vec2> shapeBoundPoints(const Shape& shape) {
    std::vector<Vec2> out;
    const Paint& paint = shape.paint;
    double half = outlineHalf(paint);
    std::visit(
        [&](const auto& g) {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, Polygon>) {
                out = g.points;
                if (half > 0) {
                    Stroke s{cleanPath(g.points, true), half, paint.join, LineCap::Butt, true};
                    strokeBoundPoints(s, out);
                }
            } else if constexpr (std::is_same_v<G, Circle>) {
                double r = g.radius + half;
                out = {{g.center.x - r, g.center.y - r},
                       {g.center.x + r, g.center.y - r},
                       {g.center.x - r, g.center.y + r},
                       {g.center.x + r, g.center.y + r}};
            } else if constexpr (std::is_same_v<G, RoundRect>) {
                double x0 = std::min(g.x, g.x + g.w) - half, x1 = std::max(g.x, g.x + g.w) + half;
                double y0 = std::min(g.y, g.y + g.h) - half, y1 = std::max(g.y, g.y + g.h) + half;
                out = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
            } else if constexpr (std::is_same_v<G, Polyline>) {
                Stroke s{cleanPath(g.points, g.closed), g.width / 2, g.join, g.cap, g.closed};
                strokeBoundPoints(s, out);
            } else {
                double w = textWidth(g);
                double x0 = g.pos.x;
                if (g.align == TextAlign::Center) x0 -= w / 2;
                if (g.align == TextAlign::Right) x0 -= w;
                // A text's outline lies wholly outside its letters.
                double o = shape.paint.stroke ? shape.paint.strokeWidth : 0;
                double top = g.pos.y - 0.8 * g.size - o, bottom = g.pos.y + 0.2 * g.size + o;
                out = {{x0 - o, top}, {x0 + w + o, top}, {x0 - o, bottom}, {x0 + w + o, bottom}};
            }
        },
        shape.geometry);
    return out;
}

Rect shapeReach(const Shape& shape) {
    const double half = outlineHalf(shape.paint);
    Rect r;
    std::visit(
        [&](const auto& g) {
            using G = std::decay_t<decltype(g)>;
            // A miter reaches at most its limit (4) times the half width from its corner;
            // caps and round joins less.
            auto grow = [&](double by) {
                by += 1e-6;
                if (!r.empty()) r = {r.left - by, r.top - by, r.right + by, r.bottom + by};
            };
            if constexpr (std::is_same_v<G, Polygon>) {
                for (const auto& p : g.points) r.include(p);
                grow(4 * half);
            } else if constexpr (std::is_same_v<G, Circle>) {
                r = {g.center.x - g.radius, g.center.y - g.radius, g.center.x + g.radius,
                     g.center.y + g.radius};
                grow(half);
            } else if constexpr (std::is_same_v<G, RoundRect>) {
                r = {std::min(g.x, g.x + g.w), std::min(g.y, g.y + g.h), std::max(g.x, g.x + g.w),
                     std::max(g.y, g.y + g.h)};
                grow(half);
            } else if constexpr (std::is_same_v<G, Polyline>) {
                for (const auto& p : g.points) r.include(p);
                grow(4 * (g.width / 2));
            }
        },
        shape.geometry);
    return r;
}

Rect shapeBounds(const Shape& shape) {
    Rect r;
    for (const auto& p : shapeBoundPoints(shape)) r.include(p);
    return r;
}

}  // namespace clip
