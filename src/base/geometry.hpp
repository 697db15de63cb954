// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace base {

struct Vec2 {
    double x = 0;
    double y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2 a, Vec2 b) = default;
};

inline double dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
inline double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
inline double length(Vec2 a) {
    return std::hypot(a.x, a.y);
}

/// An axis-aligned rectangle. An empty rectangle has left > right.
struct Rect {
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();

    static Rect fromXYWH(double x, double y, double w, double h) { return {x, y, x + w, y + h}; }
    [[nodiscard]] bool empty() const { return left > right || top > bottom; }
    [[nodiscard]] double width() const { return empty() ? 0 : right - left; }
    [[nodiscard]] double height() const { return empty() ? 0 : bottom - top; }
    void include(Vec2 p) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    void include(const Rect& r) {
        if (r.empty()) return;
        include(Vec2{r.left, r.top});
        include(Vec2{r.right, r.bottom});
    }
    /// Rectangles that only share an edge count as touching.
    [[nodiscard]] bool intersects(const Rect& o) const {
        return !empty() && !o.empty() && left <= o.right && o.left <= right && top <= o.bottom &&
               o.top <= bottom;
    }
    [[nodiscard]] bool contains(Vec2 p) const {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

/// A 2D affine matrix: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    [[nodiscard]] Vec2 apply(Vec2 p) const {
        return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
    }
    /// this ∘ o: apply o first, then this.
    friend Affine operator*(const Affine& m, const Affine& o) {
        return {m.a * o.a + m.c * o.b,          m.b * o.a + m.d * o.b,
                m.a * o.c + m.c * o.d,          m.b * o.c + m.d * o.d,
                m.a * o.tx + m.c * o.ty + m.tx, m.b * o.tx + m.d * o.ty + m.ty};
    }
    [[nodiscard]] double determinant() const { return a * d - b * c; }
    [[nodiscard]] Affine inverse() const {
        double det = determinant();
        if (det == 0) return {0, 0, 0, 0, 0, 0};
        double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    /// The largest factor by which this matrix stretches a length.
    [[nodiscard]] double maxScale() const { return std::max(std::hypot(a, b), std::hypot(c, d)); }
    [[nodiscard]] Rect apply(const Rect& r) const {
        Rect out;
        if (r.empty()) return out;
        out.include(apply(Vec2{r.left, r.top}));
        out.include(apply(Vec2{r.right, r.top}));
        out.include(apply(Vec2{r.left, r.bottom}));
        out.include(apply(Vec2{r.right, r.bottom}));
        return out;
    }
};

/// Position, rotation in degrees (positive clockwise with y down) and scale.
struct Transform {
    double x = 0;
    double y = 0;
    double rotation = 0;
    double scaleX = 1;
    double scaleY = 1;

    [[nodiscard]] Affine matrix() const {
        constexpr double kPi = 3.14159265358979323846;
        double r = rotation * kPi / 180.0;
        // Most clips never turn: cos 0 and sin 0 are exactly 1 and 0.
        double cs = r == 0 ? 1.0 : std::cos(r), sn = r == 0 ? 0.0 : std::sin(r);
        return {cs * scaleX, sn * scaleX, -sn * scaleY, cs * scaleY, x, y};
    }
    friend bool operator==(const Transform&, const Transform&) = default;
};

}  // namespace base
