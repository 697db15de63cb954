// SPDX-License-Identifier: MIT
#include "canvas_painter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "web_glue.hpp"

namespace render {

namespace {

// Text unused for this many frames is dropped.
constexpr std::uint64_t kTextLifetimeFrames = 300;
constexpr int kMaxTextPixels = 1024;
// Under everything the content draws, as on the desktop.
constexpr std::uint32_t kStagePaper = 0xffffffffu;
constexpr std::uint32_t kBars = 0xff000000u;

// The clip of `r` to whole pixels inside the target.
struct PixelBox {
    int x0, y0, x1, y1;
};
PixelBox pixelBox(const base::Rect& r, int width, int height) {
    PixelBox b{static_cast<int>(std::floor(r.left)), static_cast<int>(std::floor(r.top)),
               static_cast<int>(std::ceil(r.right)), static_cast<int>(std::ceil(r.bottom))};
    b.x0 = std::clamp(b.x0, 0, width);
    b.x1 = std::clamp(b.x1, 0, width);
    b.y0 = std::clamp(b.y0, 0, height);
    b.y1 = std::clamp(b.y1, 0, height);
    return b;
}

}  // namespace

void CanvasPainter::resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    argb_.assign(static_cast<std::size_t>(width) * height, 0xff000000u);
    rgba_.assign(static_cast<std::size_t>(width) * height * 4, 0);
}

void CanvasPainter::prepare(DrawList& list) {
    for (DrawCommand& cmd : list.commands) {
        if (cmd.kind != DrawCommand::Kind::Text) continue;
        const Mask* mask = nullptr;
        base::Affine m;
        cmd.bounds = {};
        if (!textPlacement(list.texts[cmd.text], mask, m)) continue;
        const Vec2 corners[4] = {
            {0, 0},
            {static_cast<double>(mask->width), 0},
            {static_cast<double>(mask->width), static_cast<double>(mask->height)},
            {0, static_cast<double>(mask->height)}};
        for (Vec2 c : corners) cmd.bounds.include(m.apply(c));
    }
}

void CanvasPainter::draw(const DrawList& list, const base::Rect& region, const base::Rect& stage) {
    PixelBox box = pixelBox(region, width_, height_);
    PixelBox on = pixelBox(stage, width_, height_);
    for (int y = box.y0; y < box.y1; ++y) {
        std::uint32_t* row = argb_.data() + static_cast<std::ptrdiff_t>(y) * width_;
        const bool stageRow = y >= on.y0 && y < on.y1;
        for (int x = box.x0; x < box.x1; ++x)
            row[x] = stageRow && x >= on.x0 && x < on.x1 ? kStagePaper : kBars;
    }
    PixelTarget target{argb_.data(), width_, width_, height_, false};
    const base::Rect clip{static_cast<double>(box.x0), static_cast<double>(box.y0),
                          static_cast<double>(box.x1), static_cast<double>(box.y1)};
    const auto& v = list.vertices;
    auto sameColour = [&](const Vertex& a, const Vertex& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b;
    };
    for (const DrawCommand& cmd : list.commands) {
        if (!cmd.bounds.intersects(clip)) continue;
        if (cmd.kind == DrawCommand::Kind::Text) {
            drawText(list.texts[cmd.text], clip);
            continue;
        }
        const int* idx = list.indices.data() + cmd.firstIndex;
        // A translucent shape's pieces overlap at the joins: each run of one colour with
        // no opaque vertex is blended once, as one layer (as on the desktop).
        std::uint32_t k = 0;
        while (k + 2 < cmd.indexCount) {
            std::uint32_t end = k;
            bool translucent = true;
            while (end + 2 < cmd.indexCount && sameColour(v[idx[end]], v[idx[k]])) {
                for (int j = 0; j < 3; ++j) translucent &= v[idx[end + j]].a < 255;
                end += 3;
            }
            if (translucent)
                fillTrianglesAsOne(target, clip, v.data(), idx + k, end - k);
            else
                fillTriangles(target, clip, v.data(), idx + k, end - k);
            k = end;
        }
    }
}

void CanvasPainter::present(const std::vector<base::Rect>& regions) {
    for (const base::Rect& r : regions) {
        PixelBox box = pixelBox(r, width_, height_);
        if (box.x1 <= box.x0 || box.y1 <= box.y0) continue;
        for (int y = box.y0; y < box.y1; ++y) {
            const std::uint32_t* src = argb_.data() + static_cast<std::ptrdiff_t>(y) * width_;
            std::uint8_t* dst = rgba_.data() + (static_cast<std::ptrdiff_t>(y) * width_) * 4;
            for (int x = box.x0; x < box.x1; ++x) {
                std::uint32_t p = src[x];
                dst[x * 4 + 0] = static_cast<std::uint8_t>(p >> 16);
                dst[x * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
                dst[x * 4 + 2] = static_cast<std::uint8_t>(p);
                dst[x * 4 + 3] = 255;
            }
        }
        mirudan_web_put(rgba_.data(), width_, height_, box.x0, box.y0, box.x1 - box.x0,
                        box.y1 - box.y0);
    }
}

void CanvasPainter::endFrame() {
    ++frame_;
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (frame_ - it->second.lastUsed > kTextLifetimeFrames)
            it = texts_.erase(it);
        else
            ++it;
    }
}

const CanvasPainter::Mask* CanvasPainter::maskFor(const TextItem& item, int pixelSize) {
    // An outline as the desktop makes it: the letters grown by whole pixels, at least one.
    const int outline =
        item.outline <= 0
            ? 0
            : std::max(1, static_cast<int>(std::lround(item.outline * pixelSize / item.size)));
    auto key = std::make_tuple(item.text, pixelSize, item.bold, outline);
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    int info[3] = {0, 0, 0};
    std::uint8_t* alpha = mirudan_web_text_mask(item.text.c_str(), family_.c_str(), pixelSize,
                                                item.bold, outline, info);
    if (!alpha) return nullptr;
    Mask mask;
    mask.width = info[0];
    mask.height = info[1];
    mask.ascent = info[2];
    mask.outline = outline;
    mask.alpha.assign(alpha, alpha + static_cast<std::size_t>(mask.width) * mask.height);
    std::free(alpha);
    mask.lastUsed = frame_;
    return &texts_.emplace(key, std::move(mask)).first->second;
}

// The mask's pixels to the target's: the mask is drawn at the text's size in pixels,
// then placed by the text's own matrix, as the desktop places its text textures.
bool CanvasPainter::textPlacement(const TextItem& item, const Mask*& mask,
                                  base::Affine& maskToPixels) {
    double scale = item.toPixels.maxScale();
    int pixelSize = std::clamp(static_cast<int>(std::lround(item.size * scale)), 1, kMaxTextPixels);
    mask = maskFor(item, pixelSize);
    if (!mask) return false;
    double k = item.size / pixelSize;
    double w = mask->width * k, pad = mask->outline * k;
    double x0 = item.pos.x - pad;
    if (item.align == clip::TextAlign::Center) x0 = item.pos.x - w / 2;
    if (item.align == clip::TextAlign::Right) x0 = item.pos.x - w + pad;
    double y0 = item.pos.y - mask->ascent * k - pad;
    const base::Affine& t = item.toPixels;
    // toPixels * (scale k, then move to (x0, y0))
    maskToPixels = base::Affine{
        t.a * k, t.b * k, t.c * k, t.d * k, t.a * x0 + t.c * y0 + t.tx, t.b * x0 + t.d * y0 + t.ty};
    return true;
}

void CanvasPainter::drawText(const TextItem& item, const base::Rect& clip) {
    const Mask* mask = nullptr;
    base::Affine m;
    if (!textPlacement(item, mask, m) || std::abs(m.determinant()) < 1e-12) return;
    base::Rect bounds;
    const Vec2 corners[4] = {{0, 0},
                             {static_cast<double>(mask->width), 0},
                             {static_cast<double>(mask->width), static_cast<double>(mask->height)},
                             {0, static_cast<double>(mask->height)}};
    for (Vec2 c : corners) bounds.include(m.apply(c));
    base::Rect area{std::max(bounds.left, clip.left), std::max(bounds.top, clip.top),
                    std::min(bounds.right, clip.right), std::min(bounds.bottom, clip.bottom)};
    if (area.empty()) return;
    PixelBox box = pixelBox(area, width_, height_);
    const base::Affine inv = m.inverse();
    const int mw = mask->width, mh = mask->height;
    const std::uint8_t* a = mask->alpha.data();
    // Bilinear: the mask's value at a point between its pixel centres.
    auto sample = [&](double u, double v) -> double {
        u -= 0.5;
        v -= 0.5;
        int x = static_cast<int>(std::floor(u)), y = static_cast<int>(std::floor(v));
        double fx = u - x, fy = v - y;
        auto at = [&](int px, int py) -> double {
            if (px < 0 || py < 0 || px >= mw || py >= mh) return 0;
            return a[py * mw + px];
        };
        double top = at(x, y) * (1 - fx) + at(x + 1, y) * fx;
        double bottom = at(x, y + 1) * (1 - fx) + at(x + 1, y + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    };
    const std::uint32_t r = item.color.r, g = item.color.g, b = item.color.b;
    const double colourAlpha = item.color.a / 255.0;
    for (int y = box.y0; y < box.y1; ++y) {
        std::uint32_t* row = argb_.data() + static_cast<std::ptrdiff_t>(y) * width_;
        for (int x = box.x0; x < box.x1; ++x) {
            Vec2 uv = inv.apply(Vec2{x + 0.5, y + 0.5});
            if (uv.x < -1 || uv.y < -1 || uv.x > mw + 1 || uv.y > mh + 1) continue;
            double cover = sample(uv.x, uv.y) * colourAlpha;
            if (cover <= 0.5) continue;
            std::uint32_t al = static_cast<std::uint32_t>(cover * 256.0 / 255.0 + 0.5);
            if (al > 256) al = 256;
            const std::uint32_t ia = 256 - al, dst = row[x];
            std::uint32_t dr = (dst >> 16) & 0xff, dg = (dst >> 8) & 0xff, db = dst & 0xff;
            dr = (r * al + dr * ia) >> 8;
            dg = (g * al + dg * ia) >> 8;
            db = (b * al + db * ia) >> 8;
            row[x] = 0xff000000u | (dr << 16) | (dg << 8) | db;
        }
    }
}

}  // namespace render
