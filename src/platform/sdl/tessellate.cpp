// SPDX-License-Identifier: MIT
#include "tessellate.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace render {

namespace {

using clip::Color;
using clip::LineCap;
using clip::LineJoin;

// Miter joins longer than this many half-widths fall back to a bevel.
constexpr double kMiterLimit = 4.0;

double signedArea2(const std::vector<Vec2>& p) {
    double a = 0;
    for (std::size_t i = 0, n = p.size(); i < n; ++i) a += base::cross(p[i], p[(i + 1) % n]);
    return a;
}

Vec2 normalized(Vec2 v) {
    double len = base::length(v);
    return len > 0 ? v * (1.0 / len) : Vec2{};
}

// Drops repeated points (and a closing point equal to the first).
std::vector<Vec2> withoutRepeats(const std::vector<Vec2>& in, bool closed) {
    std::vector<Vec2> out;
    out.reserve(in.size());
    for (Vec2 p : in) {
        if (!out.empty() && base::length(p - out.back()) < 1e-9) continue;
        out.push_back(p);
    }
    if (closed && out.size() > 1 && base::length(out.front() - out.back()) < 1e-9) out.pop_back();
    return out;
}

class Builder {
public:
    explicit Builder(ShapeMesh& mesh) : mesh_(mesh) {}

    // A convex contour, filled as a fan. `outer` flags each edge (from point k to the
    // next); empty means every edge is an outer one.
    void convex(const std::vector<Vec2>& given, Color color, bool inset,
                std::vector<std::uint8_t> outer = {}, double room = 0) {
        if (outer.empty()) outer.assign(given.size(), 1);
        // Repeated points go; the edge that leaves a run of them keeps its flag.
        std::vector<Vec2> contour;
        std::vector<std::uint8_t> flags;
        for (std::size_t k = 0; k < given.size(); ++k) {
            if (!contour.empty() && base::length(given[k] - contour.back()) < 1e-9) {
                flags.back() = outer[k];
                continue;
            }
            contour.push_back(given[k]);
            flags.push_back(outer[k]);
        }
        while (contour.size() > 1 && base::length(contour.front() - contour.back()) < 1e-9) {
            contour.pop_back();
            flags.pop_back();
        }
        if (contour.size() < 3) return;
        Piece piece = begin(color, inset);
        piece.room = room;
        mesh_.points.insert(mesh_.points.end(), contour.begin(), contour.end());
        mesh_.outer.insert(mesh_.outer.end(), flags.begin(), flags.end());
        for (std::uint32_t i = 1; i + 1 < contour.size(); ++i) {
            mesh_.indices.insert(mesh_.indices.end(), {0u, i, i + 1});
        }
        end(piece, static_cast<std::uint32_t>(contour.size()));
    }

    // A simple contour with its own triangles; every edge an outer one.
    void simple(const std::vector<Vec2>& contour, const std::vector<std::uint32_t>& tris,
                Color color, bool inset) {
        Piece piece = begin(color, inset);
        mesh_.points.insert(mesh_.points.end(), contour.begin(), contour.end());
        mesh_.outer.insert(mesh_.outer.end(), contour.size(), 1);
        mesh_.indices.insert(mesh_.indices.end(), tris.begin(), tris.end());
        end(piece, static_cast<std::uint32_t>(contour.size()));
    }

private:
    Piece begin(Color color, bool inset) {
        Piece piece;
        piece.firstPoint = static_cast<std::uint32_t>(mesh_.points.size());
        piece.firstIndex = static_cast<std::uint32_t>(mesh_.indices.size());
        piece.color = color;
        piece.inset = inset;
        return piece;
    }
    void end(Piece piece, std::uint32_t count) {
        piece.pointCount = count;
        piece.indexCount = static_cast<std::uint32_t>(mesh_.indices.size()) - piece.firstIndex;
        mesh_.pieces.push_back(piece);
    }
    ShapeMesh& mesh_;
};

// The radius at which an n-gon has the area of the circle: its chords cut as much
// off as its corners add, so a flattened circle is neither smaller nor larger.
double equalAreaRadius(double r, int n) {
    double t = 2 * std::numbers::pi / n;
    return r * std::sqrt(t / std::sin(t));
}

std::vector<Vec2> circlePoints(Vec2 c, double r, double tolerance) {
    int n = circleSegments(r, tolerance);
    r = equalAreaRadius(r, n);
    std::vector<Vec2> pts;
    pts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double t = 2 * std::numbers::pi * i / n;
        pts.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
    return pts;
}

// A rounded rectangle's outline grown by `grow` (negative shrinks), as the set of
// points at that signed distance from the rectangle: corners stay round while the
// radius lasts and turn sharp beyond. `quarter` points per corner arc.
std::vector<Vec2> roundRectContour(const clip::RoundRect& rr, double grow, int quarter) {
    double w = std::abs(rr.w), h = std::abs(rr.h);
    double x0 = std::min(rr.x, rr.x + rr.w), y0 = std::min(rr.y, rr.y + rr.h);
    double rad = std::clamp(rr.radius, 0.0, std::min(w, h) / 2);
    // Corner centres sit `inset` in from the sides; the arcs have radius `r`.
    double inset = std::max(rad, -grow), r = std::max(rad + grow, 0.0);
    const Vec2 centres[4] = {{x0 + w - inset, y0 + inset},
                             {x0 + w - inset, y0 + h - inset},
                             {x0 + inset, y0 + h - inset},
                             {x0 + inset, y0 + inset}};
    std::vector<Vec2> pts;
    for (int k = 0; k < 4; ++k) {
        double start = -std::numbers::pi / 2 + k * std::numbers::pi / 2;
        for (int i = 0; i <= quarter; ++i) {
            double t = start + (std::numbers::pi / 2) * i / quarter;
            pts.push_back({centres[k].x + r * std::cos(t), centres[k].y + r * std::sin(t)});
        }
    }
    return pts;
}

int cornerPoints(double radius, double tolerance) {
    return radius <= 0 ? 1 : std::max(2, circleSegments(radius, tolerance) / 4);
}

// Segments of an arc of `sweep` radians and radius `r` within `tolerance`, at the same
// angular step as a whole circle of that radius.
int arcSegments(double sweep, double r, double tolerance) {
    const double step = 2 * std::numbers::pi / circleSegments(r, tolerance);
    return std::max(1, static_cast<int>(std::ceil(sweep / step - 1e-9)));
}

// A pie slice round `at` from its tip `apex`: the arc from `at + from` turning `sweep`
// radians (clockwise on screen for `turn` 1, the other way for -1). The arc's inner points
// sit at the equal-area radius of the circle with the same step, as a flattened circle's do.
std::vector<Vec2> wedge(Vec2 apex, Vec2 at, Vec2 from, double sweep, double turn, double r,
                        double tolerance) {
    const int k = arcSegments(sweep, r, tolerance);
    const double inner = equalAreaRadius(r, circleSegments(r, tolerance)) / r;
    std::vector<Vec2> pts{apex, at + from};
    for (int i = 1; i < k; ++i) {
        const double t = turn * sweep * i / k, c = std::cos(t), s = std::sin(t);
        pts.push_back(at + Vec2{from.x * c - from.y * s, from.x * s + from.y * c} * inner);
    }
    const double c = std::cos(turn * sweep), s = std::sin(turn * sweep);
    pts.push_back(at + Vec2{from.x * c - from.y * s, from.x * s + from.y * c});
    return pts;
}
// A wedge's edge flags: its two radii are inner, its arc outer.
std::vector<std::uint8_t> wedgeEdges(double sweep, double r, double tolerance) {
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(arcSegments(sweep, r, tolerance)) + 2,
                                    1);
    flags.front() = 0;
    flags.back() = 0;
    return flags;
}

// The band between two contours of equal length, as one convex quad per step.
void band(Builder& b, const std::vector<Vec2>& outer, const std::vector<Vec2>& inner,
          clip::Color color) {
    std::size_t n = outer.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = (i + 1) % n;
        b.convex({outer[i], outer[j], inner[j], inner[i]}, color, true, {1, 0, 1, 0});
    }
}

void strokePath(Builder& b, const std::vector<Vec2>& raw, bool closed, double width, LineJoin join,
                LineCap cap, Color color, double tolerance) {
    if (!(width > 0)) return;
    std::vector<Vec2> p = withoutRepeats(raw, closed);
    double hw = width / 2;
    if (p.empty()) return;
    if (p.size() == 1) {
        // A single point: only a round or square cap draws anything.
        if (cap == LineCap::Round) b.convex(circlePoints(p[0], hw, tolerance), color, true);
        if (cap == LineCap::Square)
            b.convex({{p[0].x - hw, p[0].y - hw},
                      {p[0].x + hw, p[0].y - hw},
                      {p[0].x + hw, p[0].y + hw},
                      {p[0].x - hw, p[0].y + hw}},
                     color, true);
        return;
    }
    const std::size_t n = p.size();
    const bool loop = closed && n >= 3;  // a closed path of two points is one segment
    const std::size_t segments = loop ? n : n - 1;
    const bool squareEnds = !closed && cap == LineCap::Square;
    for (std::size_t i = 0; i < segments; ++i) {
        Vec2 a = p[i], c = p[(i + 1) % n];
        Vec2 d = normalized(c - a);
        Vec2 nrm{-d.y * hw, d.x * hw};
        if (squareEnds && i == 0) a = a - d * hw;
        if (squareEnds && i == segments - 1) c = c + d * hw;
        // The sides are the stroke's edge; the ends meet a join, a cap or nothing.
        std::uint8_t startOpen = !loop && i == 0 && cap != LineCap::Round;
        std::uint8_t endOpen = !loop && i == segments - 1 && cap != LineCap::Round;
        b.convex({a + nrm, c + nrm, c - nrm, a - nrm}, color, true, {1, endOpen, 1, startOpen});
    }
    // A join or cap meets its segments' hard ends along their whole width, so its tip sits
    // a hair inside them: where those ends run through pixel centres, one of the two then
    // covers each centre, whatever the rounding.
    const double overlap = hw * 0.01;
    auto joinAt = [&](Vec2 prev, Vec2 at, Vec2 next) {
        Vec2 d1 = normalized(at - prev), d2 = normalized(next - at);
        double turn = base::cross(d1, d2);
        if (turn == 0 && base::dot(d1, d2) > 0) return;  // straight on
        // The outer side of the turn gets the join; the inner side is where the segments
        // overlap.
        double side = turn > 0 ? -1.0 : 1.0;
        Vec2 o1{-d1.y * hw * side, d1.x * hw * side};
        Vec2 o2{-d2.y * hw * side, d2.x * hw * side};
        const Vec2 apex = at + normalized(d2 - d1) * overlap;
        if (join == LineJoin::Round) {
            // Only the arc that shows: from one segment's corner round to the next's.
            double sweep = std::acos(std::clamp(base::dot(d1, d2), -1.0, 1.0));
            b.convex(wedge(apex, at, o1, sweep, -side, hw, tolerance), color, true,
                     wedgeEdges(sweep, hw, tolerance), hw);
            return;
        }
        if (join == LineJoin::Miter) {
            double cosHalf = std::sqrt(std::max(0.0, (1 + base::dot(d1, d2)) / 2));
            if (cosHalf > 0 && 1.0 / cosHalf <= kMiterLimit) {
                Vec2 tip = at + normalized(o1 + o2) * (hw / cosHalf);
                b.convex({apex, at + o1, tip, at + o2}, color, true, {0, 1, 1, 0});
                return;
            }
        }
        b.convex({apex, at + o1, at + o2}, color, true, {0, 1, 0});
    };
    if (loop) {
        for (std::size_t i = 0; i < n; ++i) joinAt(p[(i + n - 1) % n], p[i], p[(i + 1) % n]);
    } else {
        for (std::size_t i = 1; i + 1 < n; ++i) joinAt(p[i - 1], p[i], p[i + 1]);
        if (!closed && cap == LineCap::Round) {
            // Half a disc beyond each end.
            const double pi = std::numbers::pi;
            Vec2 d0 = normalized(p[1] - p[0]), dn = normalized(p[n - 1] - p[n - 2]);
            b.convex(wedge(p.front() + d0 * overlap, p.front(), Vec2{-d0.y * hw, d0.x * hw}, pi,
                           1.0, hw, tolerance),
                     color, true, wedgeEdges(pi, hw, tolerance), hw);
            b.convex(wedge(p.back() - dn * overlap, p.back(), Vec2{dn.y * hw, -dn.x * hw}, pi, 1.0,
                           hw, tolerance),
                     color, true, wedgeEdges(pi, hw, tolerance), hw);
        }
    }
}

void fillPolygon(Builder& b, const std::vector<Vec2>& raw, Color color) {
    std::vector<Vec2> p = withoutRepeats(raw, true);
    if (p.size() < 3) return;
    std::vector<std::uint32_t> tris;
    if (!selfIntersects(p) && triangulateSimple(p, tris)) {
        b.simple(p, tris, color, true);
        return;
    }
    for (const auto& trap : evenOddTrapezoids(p)) b.convex(trap, color, true, {0, 1, 0, 1});
}

bool segmentsCross(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    auto orient = [](Vec2 p, Vec2 q, Vec2 r) {
        double v = base::cross(q - p, r - p);
        return v > 1e-12 ? 1 : (v < -1e-12 ? -1 : 0);
    };
    auto onSegment = [](Vec2 p, Vec2 q, Vec2 r) {  // r collinear with p-q: within its box?
        return std::min(p.x, q.x) - 1e-12 <= r.x && r.x <= std::max(p.x, q.x) + 1e-12 &&
               std::min(p.y, q.y) - 1e-12 <= r.y && r.y <= std::max(p.y, q.y) + 1e-12;
    };
    int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    if (o1 != o2 && o3 != o4) return true;
    if (o1 == 0 && onSegment(a, b, c)) return true;
    if (o2 == 0 && onSegment(a, b, d)) return true;
    if (o3 == 0 && onSegment(c, d, a)) return true;
    if (o4 == 0 && onSegment(c, d, b)) return true;
    return false;
}

bool pointInTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    double d1 = base::cross(b - a, p - a), d2 = base::cross(c - b, p - b),
           d3 = base::cross(a - c, p - c);
    return d1 >= 0 && d2 >= 0 && d3 >= 0;  // counter-clockwise triangle, edges included
}

}  // namespace

int circleSegments(double radius, double tolerance) {
    if (radius <= 0) return 8;
    double t = std::clamp(tolerance / radius, 1e-6, 1.0);
    int n = static_cast<int>(std::ceil(std::numbers::pi / std::acos(1.0 - t)));
    return std::clamp(n, 8, 512);
}

bool selfIntersects(const std::vector<Vec2>& p) {
    std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (j == i + 1 || (i == 0 && j == n - 1)) continue;  // neighbours share a point
            if (segmentsCross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return true;
        }
    }
    return false;
}

bool triangulateSimple(const std::vector<Vec2>& p, std::vector<std::uint32_t>& out) {
    std::size_t n = p.size();
    if (n < 3) return false;
    std::vector<std::uint32_t> ring(n);
    for (std::size_t i = 0; i < n; ++i) ring[i] = static_cast<std::uint32_t>(i);
    if (signedArea2(p) < 0) std::reverse(ring.begin(), ring.end());
    std::vector<std::uint32_t> tris;
    tris.reserve((n - 2) * 3);
    std::size_t guard = 0;
    std::size_t i = 0;
    while (ring.size() > 3) {
        std::size_t m = ring.size();
        std::uint32_t ia = ring[(i + m - 1) % m], ib = ring[i % m], ic = ring[(i + 1) % m];
        Vec2 a = p[ia], b = p[ib], c = p[ic];
        double turn = base::cross(b - a, c - b);
        bool ear = false;
        if (std::abs(turn) <= 1e-12) {
            // A collinear point adds no area: drop it.
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i % m));
            guard = 0;
            continue;
        }
        if (turn > 0) {
            ear = true;
            for (std::uint32_t k : ring) {
                if (k == ia || k == ib || k == ic) continue;
                if (p[k] == a || p[k] == b || p[k] == c) continue;
                if (pointInTriangle(p[k], a, b, c)) {
                    ear = false;
                    break;
                }
            }
        }
        if (ear) {
            tris.insert(tris.end(), {ia, ib, ic});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i % m));
            guard = 0;
        } else {
            i = (i + 1) % m;
            if (++guard > m) return false;  // a full lap without an ear
        }
    }
    if (std::abs(base::cross(p[ring[1]] - p[ring[0]], p[ring[2]] - p[ring[1]])) > 1e-12) {
        // Led by the ears' common corner, as a convex polygon's fan goes on.
        std::size_t lead = 0;
        while (!tris.empty() && lead < 2 && ring[lead] != tris[tris.size() - 3]) ++lead;
        if (tris.empty() || ring[lead] != tris[tris.size() - 3]) lead = 0;
        tris.insert(tris.end(), {ring[lead], ring[(lead + 1) % 3], ring[(lead + 2) % 3]});
    }
    out.insert(out.end(), tris.begin(), tris.end());
    return true;
}

std::vector<std::vector<Vec2>> evenOddTrapezoids(const std::vector<Vec2>& p) {
    std::size_t n = p.size();
    std::vector<double> ys;
    for (Vec2 v : p) ys.push_back(v.y);
    // Edges may cross: split the slabs at every crossing too.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            Vec2 a = p[i], b = p[(i + 1) % n], c = p[j], d = p[(j + 1) % n];
            double den = base::cross(b - a, d - c);
            if (std::abs(den) < 1e-12) continue;
            double t = base::cross(c - a, d - c) / den, u = base::cross(c - a, b - a) / den;
            if (t > 0 && t < 1 && u > 0 && u < 1) ys.push_back(a.y + t * (b.y - a.y));
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end(), [](double a, double b) { return b - a < 1e-9; }),
             ys.end());
    std::vector<std::vector<Vec2>> out;
    struct Cut {
        double x0, x1, xm;
    };
    std::vector<Cut> cuts;
    for (std::size_t s = 0; s + 1 < ys.size(); ++s) {
        double y0 = ys[s], y1 = ys[s + 1], ym = (y0 + y1) / 2;
        cuts.clear();
        for (std::size_t i = 0; i < n; ++i) {
            Vec2 a = p[i], b = p[(i + 1) % n];
            if ((a.y <= ym) == (b.y <= ym)) continue;  // does not cross the slab
            auto xAt = [&](double y) { return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y); };
            cuts.push_back({xAt(y0), xAt(y1), xAt(ym)});
        }
        std::sort(cuts.begin(), cuts.end(), [](const Cut& l, const Cut& r) { return l.xm < r.xm; });
        for (std::size_t k = 0; k + 1 < cuts.size(); k += 2) {
            const Cut &l = cuts[k], &r = cuts[k + 1];
            out.push_back({{l.x0, y0}, {r.x0, y0}, {r.x1, y1}, {l.x1, y1}});
        }
    }
    return out;
}

ShapeMesh tessellate(const clip::Shape& shape, double tolerance) {
    ShapeMesh mesh;
    Builder b(mesh);
    const clip::Paint& paint = shape.paint;
    tolerance = std::max(tolerance, 1e-4);
    const double outlineHalf = paint.stroke && paint.strokeWidth > 0 ? paint.strokeWidth / 2 : 0;
    auto outline = [&](const std::vector<Vec2>& contour) {
        if (paint.stroke && paint.strokeWidth > 0)
            strokePath(b, contour, true, paint.strokeWidth, paint.join, LineCap::Butt,
                       *paint.stroke, tolerance);
    };
    // The fill's pieces, which come first.
    std::size_t fillPieces = 0;
    if (const auto* poly = std::get_if<clip::Polygon>(&shape.geometry)) {
        if (paint.fill) fillPolygon(b, poly->points, *paint.fill);
        fillPieces = mesh.pieces.size();
        outline(poly->points);
    } else if (const auto* circle = std::get_if<clip::Circle>(&shape.geometry)) {
        const double r = circle->radius, half = outlineHalf;
        if (r > 0 || half > 0) {
            // One angular step for the fill and both edges of the ring, fine enough for the outer
            // edge.
            int n = circleSegments(r + half, tolerance);
            auto ring = [&](double radius) {
                radius = equalAreaRadius(radius, n);
                std::vector<Vec2> pts;
                for (int i = 0; i < n; ++i) {
                    double t = 2 * std::numbers::pi * i / n;
                    pts.push_back({circle->center.x + radius * std::cos(t),
                                   circle->center.y + radius * std::sin(t)});
                }
                return pts;
            };
            if (paint.fill && r > 0) b.convex(ring(r), *paint.fill, true);
            fillPieces = mesh.pieces.size();
            if (half > 0) {
                if (r - half > 0)
                    band(b, ring(r + half), ring(r - half), *paint.stroke);
                else
                    b.convex(ring(r + half), *paint.stroke, true);
            }
        }
    } else if (const auto* rr = std::get_if<clip::RoundRect>(&shape.geometry)) {
        const double half = outlineHalf;
        double rad = std::clamp(rr->radius, 0.0, std::min(std::abs(rr->w), std::abs(rr->h)) / 2);
        if (paint.fill && rr->w != 0 && rr->h != 0) {
            b.convex(withoutRepeats(roundRectContour(*rr, 0, cornerPoints(rad, tolerance)), true),
                     *paint.fill, true);
        }
        fillPieces = mesh.pieces.size();
        if (half > 0) {
            int quarter = std::max(2, cornerPoints(rad + half, tolerance));
            auto outer = roundRectContour(*rr, half, quarter);
            double shortSide = std::min(std::abs(rr->w), std::abs(rr->h));
            if (shortSide > 2 * half)
                band(b, outer, roundRectContour(*rr, -half, quarter), *paint.stroke);
            else
                b.convex(outer, *paint.stroke, true);
        }
    } else if (const auto* line = std::get_if<clip::Polyline>(&shape.geometry)) {
        std::optional<Color> color = paint.stroke ? paint.stroke : paint.fill;
        if (color)
            strokePath(b, line->points, line->closed, line->width, line->join, line->cap, *color,
                       tolerance);
    }
    // An opaque outline runs along the fill's whole edge.
    if (outlineHalf > 0 && paint.stroke->a == 255)
        for (std::size_t k = 0; k < fillPieces; ++k) mesh.pieces[k].coveredBy = outlineHalf;
    return mesh;
}

}  // namespace render
