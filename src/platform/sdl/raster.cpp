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
    double x0, y0, x1, y1;  // y0 < y1
    [[nodiscard]] double xAt(double y) const { return x0 + (y - y0) * (x1 - x0) / (y1 - y0); }
};

// The same edge gives the same x whichever triangle it comes from.
Edge makeEdge(const Vertex& a, const Vertex& b) {
    if (std::tie(a.y, a.x) < std::tie(b.y, b.x)) return {a.x, a.y, b.x, b.y};
    return {b.x, b.y, a.x, a.y};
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

// Calls plot(row, x, alpha 0..256, r, g, b) for every pixel the triangle covers, inside
// columns cx0..cx1 and rows cy0..cy1. Colours that vary along a row are stepped from the
// span's first pixel at or after column `from` whatever the clip, so that a rectangle
// redrawn alone gets the same pixels as the whole picture.
template <class Plot>
void scanTriangle(const PixelTarget& t, int from, int cx0, int cy0, int cx1, int cy1,
                  const Vertex& v0, const Vertex& v1, const Vertex& v2, Plot&& plot) {
    const double det = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
    if (std::abs(det) < 1e-9) return;
    // Colour as planes over the triangle: c(x, y) = c0 + dx * (x - x0) + dy * (y - y0).
    auto plane = [&](double c0, double c1, double c2, double& dx, double& dy) {
        dx = ((c1 - c0) * (v2.y - v0.y) - (c2 - c0) * (v1.y - v0.y)) / det;
        dy = ((c2 - c0) * (v1.x - v0.x) - (c1 - c0) * (v2.x - v0.x)) / det;
    };
    double adx, ady;
    plane(v0.a, v1.a, v2.a, adx, ady);
    const bool flatColour = v0.r == v1.r && v0.r == v2.r && v0.g == v1.g && v0.g == v2.g &&
                            v0.b == v1.b && v0.b == v2.b;
    double rdx = 0, rdy = 0, gdx = 0, gdy = 0, bdx = 0, bdy = 0;
    if (!flatColour) {
        plane(v0.r, v1.r, v2.r, rdx, rdy);
        plane(v0.g, v1.g, v2.g, gdx, gdy);
        plane(v0.b, v1.b, v2.b, bdx, bdy);
    }
    const Edge edges[3] = {makeEdge(v0, v1), makeEdge(v1, v2), makeEdge(v2, v0)};
    // One opaque colour all over: whole spans at once.
    const bool solid = flatColour && v0.a == 255 && v1.a == 255 && v2.a == 255;
    // One colour at one alpha: no interpolation per pixel.
    const bool evenAlpha = flatColour && v0.a == v1.a && v1.a == v2.a;
    const std::uint32_t evenAlphaValue = (v0.a * 256u + 127u) / 255u;
    auto plotSpan = [&](std::uint32_t* row, int x0, int x1, int y) {
        if constexpr (requires { plot.span(row, x0, x1, y, 0u, 0u, 0u); }) {
            plot.span(row, x0, x1, y, v0.r, v0.g, v0.b);
        } else {
            for (int x = x0; x < x1; ++x) plot(row, x, y, 256u, v0.r, v0.g, v0.b);
        }
    };
    const double top = std::min({v0.y, v1.y, v2.y}), bottom = std::max({v0.y, v1.y, v2.y});
    // Rows whose centre lies in [top, bottom).
    const int y0 = firstCentreFrom(top, cy0, cy1), y1 = firstCentreFrom(bottom, cy0, cy1);
    for (int y = y0; y < y1; ++y) {
        const double yc = y + 0.5;
        double xs[2];
        int found = 0;
        for (const Edge& e : edges) {
            if (e.y0 <= yc && yc < e.y1 && found < 2) xs[found++] = e.xAt(yc);
        }
        if (found < 2) continue;
        double left = std::min(xs[0], xs[1]), right = std::max(xs[0], xs[1]);
        // Pixels whose centre lies in [left, right).
        const int x0 = firstCentreFrom(left, cx0, cx1), x1 = firstCentreFrom(right, cx0, cx1);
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
        const int start = std::min(firstCentreFrom(left, from, t.width), x0);
        const double ox = start + 0.5 - v0.x, oy = yc - v0.y;
        double a = v0.a + adx * ox + ady * oy;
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
    for (std::size_t k = 0; k + 2 < indexCount; k += 3) {
        const Vertex &a = vertices[indices[k]], &b = vertices[indices[k + 1]],
                     &d = vertices[indices[k + 2]];
        if (outside(m, a, b, d)) continue;
        scanTriangle(target, from, m.x0, m.y0, m.x1, m.y1, a, b, d, plot);
    }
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
    const bool keepAlpha = target.keepAlpha;
    for (std::size_t k = 0; k + 2 < indexCount; k += 3) {
        const Vertex &a = vertices[indices[k]], &b = vertices[indices[k + 1]],
                     &d = vertices[indices[k + 2]];
        if (a.a == 0 && b.a == 0 && d.a == 0) continue;
        if (outside(c, a, b, d)) continue;
        scanTriangle(target, 0, c.x0, c.y0, c.x1, c.y1, a, b, d, Paint{keepAlpha});
    }
}

}  // namespace render
