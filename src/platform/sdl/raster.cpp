// SPDX-License-Identifier: MIT
#include "raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

namespace render {

namespace {

struct Edge {
    double x0, y0, y1;  // y0 <= y1
    double slope;       // x per unit of y
    [[nodiscard]] double xAt(double y) const { return x0 + (y - y0) * slope; }
};

// The same edge gives the same x whichever triangle or polygon it comes from.
Edge makeEdge(const Vertex& a, const Vertex& b) {
    const bool down = std::tie(a.y, a.x) < std::tie(b.y, b.x);
    const Vertex &top = down ? a : b, &bottom = down ? b : a;
    const double dy = static_cast<double>(bottom.y) - top.y;
    return {top.x, top.y, bottom.y, dy > 0 ? (static_cast<double>(bottom.x) - top.x) / dy : 0.0};
}

// A source colour as two pairs of channels, red and blue, alpha (opaque) and green, each
// pair 0x00XX00YY, so one multiply mixes two channels.
struct Source {
    std::uint32_t rb, ag;
};
inline Source source(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return {(r << 16) | b, (255u << 16) | g};
}

inline std::uint32_t blend(std::uint32_t dst, Source src, std::uint32_t a, bool keepAlpha) {
    // a in 0..256; each channel mixed as (src * a + dst * (256 - a)) >> 8. No sum reaches
    // 16 bits, so the two channels of a pair never carry into each other.
    const std::uint32_t ia = 256 - a;
    const std::uint32_t rb = ((src.rb * a + (dst & 0x00ff00ffu) * ia) >> 8) & 0x00ff00ffu;
    std::uint32_t ag = ((src.ag * a + ((dst >> 8) & 0x00ff00ffu) * ia) >> 8) & 0x00ff00ffu;
    if (!keepAlpha) ag |= 0x00ff0000u;
    return (ag << 8) | rb;
}

inline std::uint32_t blend(std::uint32_t dst, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                           std::uint32_t a, bool keepAlpha) {
    return blend(dst, source(r, g, b), a, keepAlpha);
}

// The same blend over a run of pixels, coverage `cover[i]` (0..256) for pixel i; 0 leaves
// a pixel as it was. Channel by channel in 16 bits (no sum passes 255 * 256), with no
// branch, so the compiler vectorises it (SSE2: eight channels per multiply).
inline void blendRun(std::uint32_t* px, const std::uint16_t* cover, int n, std::uint32_t r,
                     std::uint32_t g, std::uint32_t b, bool keepAlpha) {
    const auto sr = static_cast<std::uint16_t>(r), sg = static_cast<std::uint16_t>(g),
               sb = static_cast<std::uint16_t>(b);
    for (int i = 0; i < n; ++i) {
        const std::uint32_t d = px[i];
        const std::uint16_t a = cover[i], ia = static_cast<std::uint16_t>(256 - a);
        const auto mix = [&](std::uint16_t s, std::uint32_t dc) {
            return static_cast<std::uint16_t>(
                static_cast<std::uint16_t>(s * a + static_cast<std::uint16_t>(dc) * ia) >> 8);
        };
        const std::uint32_t ob = mix(sb, d & 0xffu), og = mix(sg, (d >> 8) & 0xffu),
                            orr = mix(sr, (d >> 16) & 0xffu);
        const std::uint32_t oa = keepAlpha ? mix(255, d >> 24) : 255u;
        const std::uint32_t out = (oa << 24) | (orr << 16) | (og << 8) | ob;
        px[i] = a ? out : d;
    }
}

// As blendRun at one coverage `a` (1..256) for every pixel.
inline void blendEven(std::uint32_t* px, int n, std::uint32_t a, std::uint32_t r, std::uint32_t g,
                      std::uint32_t b, bool keepAlpha) {
    const auto ia = static_cast<std::uint16_t>(256 - a);
    const auto sr = static_cast<std::uint16_t>(r * a), sg = static_cast<std::uint16_t>(g * a),
               sb = static_cast<std::uint16_t>(b * a), sa = static_cast<std::uint16_t>(255 * a);
    for (int i = 0; i < n; ++i) {
        const std::uint32_t d = px[i];
        const auto mix = [&](std::uint16_t s, std::uint32_t dc) {
            return static_cast<std::uint16_t>(
                static_cast<std::uint16_t>(s + static_cast<std::uint16_t>(dc) * ia) >> 8);
        };
        const std::uint32_t ob = mix(sb, d & 0xffu), og = mix(sg, (d >> 8) & 0xffu),
                            orr = mix(sr, (d >> 16) & 0xffu);
        const std::uint32_t oa = keepAlpha ? mix(sa, d >> 24) : 255u;
        px[i] = (oa << 24) | (orr << 16) | (og << 8) | ob;
    }
}

// The first pixel (or row) from lo to hi whose centre lies at or after v: ceil(v - 0.5),
// without the library call, which costs a dozen instructions on baseline x86-64.
inline int firstCentreFrom(double v, int lo, int hi) {
    const double c = std::clamp(v - 0.5, static_cast<double>(lo), static_cast<double>(hi));
    const int i = static_cast<int>(c);  // towards zero
    return i + (static_cast<double>(i) < c ? 1 : 0);
}

// Calls plot(row, x, alpha 0..256, r, g, b) for every pixel the convex polygon `v[0..n)`
// (a triangle, or a fan of them that lies in one plane of colour) covers, inside columns
// cx0..cx1 and rows cy0..cy1. Its colour is the plane through its first three points.
// Colours that vary along a row are stepped from the span's first pixel at or after column
// `from` whatever the clip, so that a rectangle redrawn alone gets the same pixels as the
// whole picture.
template <class Plot>
void scanPolygon(const PixelTarget& t, int from, int cx0, int cy0, int cx1, int cy1,
                 const Vertex* const* v, int n, Plot&& plot) {
    const Vertex &v0 = *v[0], &v1 = *v[1], &v2 = *v[2];
    const double det = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
    if (std::abs(det) < 1e-9) return;
    // Colour as planes over the polygon: c(x, y) = c0 + dx * (x - x0) + dy * (y - y0).
    auto plane = [&](double c0, double c1, double c2, double& dx, double& dy) {
        dx = ((c1 - c0) * (v2.y - v0.y) - (c2 - c0) * (v1.y - v0.y)) / det;
        dy = ((c2 - c0) * (v1.x - v0.x) - (c1 - c0) * (v2.x - v0.x)) / det;
    };
    bool flatColour = true, evenAlpha = true;
    int topI = 0, bottomI = 0;
    for (int i = 1; i < n; ++i) {
        const Vertex& p = *v[i];
        flatColour &= p.r == v0.r && p.g == v0.g && p.b == v0.b;
        evenAlpha &= p.a == v0.a;
        if (std::tie(p.y, p.x) < std::tie(v[topI]->y, v[topI]->x)) topI = i;
        if (std::tie(v[bottomI]->y, v[bottomI]->x) < std::tie(p.y, p.x)) bottomI = i;
    }
    evenAlpha &= flatColour;
    double adx = 0, ady = 0, rdx = 0, rdy = 0, gdx = 0, gdy = 0, bdx = 0, bdy = 0;
    if (!evenAlpha) plane(v0.a, v1.a, v2.a, adx, ady);
    if (!flatColour) {
        plane(v0.r, v1.r, v2.r, rdx, rdy);
        plane(v0.g, v1.g, v2.g, gdx, gdy);
        plane(v0.b, v1.b, v2.b, bdx, bdy);
    }
    // One opaque colour all over: whole spans at once.
    const bool solid = evenAlpha && v0.a == 255;
    // One colour at one alpha: no interpolation per pixel.
    const std::uint32_t evenAlphaValue = (v0.a * 256u + 127u) / 255u;
    auto plotSpan = [&](std::uint32_t* row, int x0, int x1, int y) {
        if constexpr (requires { plot.span(row, x0, x1, y, 0u, 0u, 0u); }) {
            plot.span(row, x0, x1, y, v0.r, v0.g, v0.b);
        } else {
            for (int x = x0; x < x1; ++x) plot(row, x, y, 256u, v0.r, v0.g, v0.b);
        }
    };
    // The two chains from the top point down to the bottom one, each edge in turn.
    struct Chain {
        const Vertex* const* v;
        int n, at, step, bottom;
        Edge edge;
        void start() { edge = makeEdge(*v[at], *v[next()]); }
        [[nodiscard]] int next() const { return (at + step + n) % n; }
        // The chain's edge across row centre yc (edges end at their lower point).
        void reach(double yc) {
            while (edge.y1 <= yc && next() != bottom) {
                at = next();
                edge = makeEdge(*v[at], *v[next()]);
            }
        }
    };
    Chain left{v, n, topI, 1, bottomI, {}}, right{v, n, topI, -1, bottomI, {}};
    left.start();
    right.start();
    const double top = v[topI]->y, bottom = v[bottomI]->y;
    // Rows whose centre lies in [top, bottom).
    const int y0 = firstCentreFrom(top, cy0, cy1), y1 = firstCentreFrom(bottom, cy0, cy1);
    for (int y = y0; y < y1; ++y) {
        const double yc = y + 0.5;
        left.reach(yc);
        right.reach(yc);
        const double xa = left.edge.xAt(yc), xb = right.edge.xAt(yc);
        const double lo = std::min(xa, xb), hi = std::max(xa, xb);
        // Pixels whose centre lies in [lo, hi).
        const int x0 = firstCentreFrom(lo, cx0, cx1), x1 = firstCentreFrom(hi, cx0, cx1);
        if (x0 >= x1) continue;
        std::uint32_t* row = t.pixels + static_cast<std::ptrdiff_t>(y) * t.pitch;
        if (solid) {
            plotSpan(row, x0, x1, y);
            continue;
        }
        if (evenAlpha) {
            if constexpr (requires { plot.evenSpan(row, x0, x1, y, 0u, 0u, 0u, 0u); }) {
                plot.evenSpan(row, x0, x1, y, evenAlphaValue, v0.r, v0.g, v0.b);
            } else {
                for (int x = x0; x < x1; ++x) plot(row, x, y, evenAlphaValue, v0.r, v0.g, v0.b);
            }
            continue;
        }
        const int start = std::min(firstCentreFrom(lo, from, t.width), x0);
        const double ox = start + 0.5 - v0.x, oy = yc - v0.y;
        double a = v0.a + adx * ox + ady * oy;
        if (flatColour) {
            // Only the alpha varies (an edge's fringe).
            for (int x = start; x < x0; ++x) a += adx;
            for (int x = x0; x < x1; ++x) {
                const double av = std::clamp(a, 0.0, 255.0);
                const auto alpha = static_cast<std::uint32_t>(av * 256.0 / 255.0 + 0.5);
                if (alpha > 0) plot(row, x, y, alpha, v0.r, v0.g, v0.b);
                a += adx;
            }
            continue;
        }
        double r = v0.r + rdx * ox + rdy * oy, g = v0.g + gdx * ox + gdy * oy,
               b = v0.b + bdx * ox + bdy * oy;
        for (int x = start; x < x0; ++x) {
            a += adx;
            r += rdx;
            g += gdx;
            b += bdx;
        }
        for (int x = x0; x < x1; ++x) {
            double av = std::clamp(a, 0.0, 255.0);
            std::uint32_t alpha = static_cast<std::uint32_t>(av * 256.0 / 255.0 + 0.5);
            if (alpha > 0) {
                std::uint32_t cr =
                    flatColour ? v0.r : static_cast<std::uint32_t>(std::clamp(r, 0.0, 255.0) + 0.5);
                std::uint32_t cg =
                    flatColour ? v0.g : static_cast<std::uint32_t>(std::clamp(g, 0.0, 255.0) + 0.5);
                std::uint32_t cb =
                    flatColour ? v0.b : static_cast<std::uint32_t>(std::clamp(b, 0.0, 255.0) + 0.5);
                plot(row, x, y, alpha, cr, cg, cb);
            }
            a += adx;
            r += rdx;
            g += gdx;
            b += bdx;
        }
    }
}

// Blends pixel by pixel; fills opaque spans whole.
struct Paint {
    bool keepAlpha;
    void operator()(std::uint32_t* row, int x, int, std::uint32_t alpha, std::uint32_t r,
                    std::uint32_t g, std::uint32_t b) const {
        row[x] = alpha >= 256 ? (0xff000000u | (r << 16) | (g << 8) | b)
                              : blend(row[x], r, g, b, alpha, keepAlpha);
    }
    void span(std::uint32_t* row, int x0, int x1, int, std::uint32_t r, std::uint32_t g,
              std::uint32_t b) const {
        std::fill(row + x0, row + x1, 0xff000000u | (r << 16) | (g << 8) | b);
    }
    void evenSpan(std::uint32_t* row, int x0, int x1, int, std::uint32_t alpha, std::uint32_t r,
                  std::uint32_t g, std::uint32_t b) const {
        blendEven(row + x0, x1 - x0, alpha, r, g, b, keepAlpha);
    }
};

// Keeps, per pixel of a box, the largest coverage any triangle gave it, and per row the
// columns touched.
struct CoverageMask {
    std::uint16_t* cells;
    int* rowFrom;
    int* rowTo;
    int width, x0, y0;
    [[nodiscard]] std::uint16_t* at(int y) const {
        return cells + static_cast<std::ptrdiff_t>(y - y0) * width - x0;
    }
    void touch(int y, int from, int to) const {
        const auto row = static_cast<std::size_t>(y - y0);
        rowFrom[row] = std::min(rowFrom[row], from);
        rowTo[row] = std::max(rowTo[row], to);
    }
    void operator()(std::uint32_t*, int x, int y, std::uint32_t alpha, std::uint32_t, std::uint32_t,
                    std::uint32_t) const {
        std::uint16_t& cell = at(y)[x];
        cell = std::max<std::uint16_t>(cell, static_cast<std::uint16_t>(alpha));
        touch(y, x, x + 1);
    }
    void evenSpan(std::uint32_t*, int x0, int x1, int y, std::uint32_t alpha, std::uint32_t,
                  std::uint32_t, std::uint32_t) const {
        std::uint16_t* row = at(y);
        const auto a = static_cast<std::uint16_t>(alpha);
        for (int x = x0; x < x1; ++x) row[x] = std::max(row[x], a);
        touch(y, x0, x1);
    }
};

struct ClipBox {
    int x0, y0, x1, y1;
};
bool clipBox(const PixelTarget& target, const base::Rect& clip, ClipBox& box) {
    if (!target.pixels || clip.empty()) return false;
    box.x0 = std::max(0, static_cast<int>(std::floor(clip.left)));
    box.y0 = std::max(0, static_cast<int>(std::floor(clip.top)));
    box.x1 = std::min(target.width, static_cast<int>(std::ceil(clip.right)));
    box.y1 = std::min(target.height, static_cast<int>(std::ceil(clip.bottom)));
    return box.x0 < box.x1 && box.y0 < box.y1;
}
bool outside(const ClipBox& c, const Vertex& a, const Vertex& b, const Vertex& d) {
    return std::max({a.x, b.x, d.x}) < c.x0 || std::min({a.x, b.x, d.x}) > c.x1 ||
           std::max({a.y, b.y, d.y}) < c.y0 || std::min({a.y, b.y, d.y}) > c.y1;
}

// The most points a fan is drawn in one go with.
constexpr int kMaxFan = 64;

// Whether the fan v[0..n) (triangles v0 v1 v2, v0 v2 v3, ...) is one convex polygon of one
// colour whose alpha lies in the plane of its first triangle, so it may be scanned whole.
bool scansWhole(const Vertex* const* v, int n) {
    const Vertex& v0 = *v[0];
    for (int i = 1; i < n; ++i)
        if (v[i]->r != v0.r || v[i]->g != v0.g || v[i]->b != v0.b) return false;
    // Convex: every turn one way, and round only once (its edges head down, then up).
    int sign = 0, flips = 0, lastDy = 0;
    for (int i = 0; i < n; ++i) {
        const Vertex &a = *v[i], &b = *v[(i + 1) % n], &c = *v[(i + 2) % n];
        const double turn = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - b.y) -
                            (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - b.x);
        const int s = turn > 0 ? 1 : turn < 0 ? -1 : 0;
        if (s != 0 && sign != 0 && s != sign) return false;
        if (s != 0) sign = s;
        if (n <= 4) continue;  // too few points to go round twice
        const int dy = b.y > a.y ? 1 : b.y < a.y ? -1 : 0;
        if (dy != 0 && lastDy != 0 && dy != lastDy) ++flips;
        if (dy != 0) lastDy = dy;
    }
    if (sign == 0 || flips > 2) return false;
    const Vertex &v1 = *v[1], &v2 = *v[2];
    const double det = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
    if (std::abs(det) < 1e-9) return false;
    bool even = true;
    for (int i = 1; i < n; ++i) even &= v[i]->a == v0.a;
    if (even) return true;
    const double dx = ((v1.a - v0.a) * (v2.y - v0.y) - (v2.a - v0.a) * (v1.y - v0.y)) / det;
    const double dy = ((v2.a - v0.a) * (v1.x - v0.x) - (v1.a - v0.a) * (v2.x - v0.x)) / det;
    for (int i = 3; i < n; ++i) {
        const double a = v0.a + dx * (v[i]->x - v0.x) + dy * (v[i]->y - v0.y);
        if (std::abs(a - v[i]->a) > 0.5) return false;
    }
    return true;
}

// Calls scan(points, count) for each convex fan of the triangles that can be scanned whole
// (a piece's body, an edge's fringe quad) and for each other triangle on its own, in order,
// skipping those wholly outside `c` or wholly clear. The same triangles always group the
// same way, whatever the clip.
template <class Scan>
void forEachPolygon(const ClipBox& c, const Vertex* vertices, const int* indices,
                    std::size_t indexCount, Scan&& scan) {
    const Vertex* fan[kMaxFan];
    std::size_t k = 0;
    while (k + 2 < indexCount) {
        const int apex = indices[k];
        int n = 0;
        fan[n++] = &vertices[apex];
        fan[n++] = &vertices[indices[k + 1]];
        fan[n++] = &vertices[indices[k + 2]];
        int lastIndex = indices[k + 2];
        std::size_t end = k + 3;
        while (end + 2 < indexCount && n < kMaxFan && indices[end] == apex &&
               indices[end + 1] == lastIndex) {
            lastIndex = indices[end + 2];
            fan[n++] = &vertices[lastIndex];
            end += 3;
        }
        if (n > 3 && scansWhole(fan, n)) {
            float x0 = fan[0]->x, x1 = x0, y0 = fan[0]->y, y1 = y0;
            bool clear = true;
            for (int i = 0; i < n; ++i) {
                x0 = std::min(x0, fan[i]->x), x1 = std::max(x1, fan[i]->x);
                y0 = std::min(y0, fan[i]->y), y1 = std::max(y1, fan[i]->y);
                clear &= fan[i]->a == 0;
            }
            if (!clear && !(x1 < c.x0 || x0 > c.x1 || y1 < c.y0 || y0 > c.y1)) scan(fan, n);
        } else {
            for (std::size_t j = k; j < end; j += 3) {
                const Vertex* tri[3] = {&vertices[indices[j]], &vertices[indices[j + 1]],
                                        &vertices[indices[j + 2]]};
                if (tri[0]->a == 0 && tri[1]->a == 0 && tri[2]->a == 0) continue;
                if (outside(c, *tri[0], *tri[1], *tri[2])) continue;
                scan(tri, 3);
            }
        }
        k = end;
    }
}

}  // namespace

void fillTrianglesAsOne(const PixelTarget& target, const base::Rect& clip, const Vertex* vertices,
                        const int* indices, std::size_t indexCount) {
    ClipBox c{};
    if (!clipBox(target, clip, c) || indexCount < 3) return;
    // The triangles' own box, inside the clip: the coverage mask covers only that.
    float fx0 = 1e30f, fy0 = 1e30f, fx1 = -1e30f, fy1 = -1e30f;
    for (std::size_t k = 0; k < indexCount; ++k) {
        const Vertex& p = vertices[indices[k]];
        fx0 = std::min(fx0, p.x), fy0 = std::min(fy0, p.y), fx1 = std::max(fx1, p.x),
        fy1 = std::max(fy1, p.y);
    }
    // Where the run's rows start when the whole target is drawn.
    const int from = std::max(0, static_cast<int>(std::floor(fx0)));
    ClipBox m{std::max(c.x0, static_cast<int>(std::floor(fx0))),
              std::max(c.y0, static_cast<int>(std::floor(fy0))),
              std::min(c.x1, static_cast<int>(std::ceil(fx1)) + 1),
              std::min(c.y1, static_cast<int>(std::ceil(fy1)) + 1)};
    if (m.x0 >= m.x1 || m.y0 >= m.y1) return;
    const int mw = m.x1 - m.x0, mh = m.y1 - m.y0;
    // One mask per thread, kept zero between runs: only the cells a run touched are
    // blended and cleared, row by row, so a thin outline in a big box costs its outline.
    thread_local std::vector<std::uint16_t> mask;
    thread_local std::vector<int> rowFrom, rowTo;
    const std::size_t cells = static_cast<std::size_t>(mw) * static_cast<std::size_t>(mh);
    if (mask.size() < cells) mask.assign(cells, 0);
    rowFrom.assign(static_cast<std::size_t>(mh), m.x1);
    rowTo.assign(static_cast<std::size_t>(mh), m.x0);
    const Vertex& first = vertices[indices[0]];
    const CoverageMask plot{mask.data(), rowFrom.data(), rowTo.data(), mw, m.x0, m.y0};
    forEachPolygon(m, vertices, indices, indexCount, [&](const Vertex* const* v, int n) {
        scanPolygon(target, from, m.x0, m.y0, m.x1, m.y1, v, n, plot);
    });
    for (int y = m.y0; y < m.y1; ++y) {
        const auto row = static_cast<std::size_t>(y - m.y0);
        if (rowFrom[row] >= rowTo[row]) continue;
        std::uint32_t* pixels = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
        std::uint16_t* cells = mask.data() + row * static_cast<std::size_t>(mw) - m.x0;
        const int from = rowFrom[row], n = rowTo[row] - from;
        blendRun(pixels + from, cells + from, n, first.r, first.g, first.b, target.keepAlpha);
        std::memset(cells + from, 0, static_cast<std::size_t>(n) * sizeof(std::uint16_t));
    }
}

void fillTriangles(const PixelTarget& target, const base::Rect& clip, const Vertex* vertices,
                   const int* indices, std::size_t indexCount) {
    ClipBox c{};
    if (!clipBox(target, clip, c)) return;
    const Paint paint{target.keepAlpha};
    forEachPolygon(c, vertices, indices, indexCount, [&](const Vertex* const* v, int n) {
        scanPolygon(target, 0, c.x0, c.y0, c.x1, c.y1, v, n, paint);
    });
}

}  // namespace render
