// SPDX-License-Identifier: MIT
#include "draw_list.hpp"

#include "clip/scene.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

namespace render {

using base::Rect;

namespace {

// Curves are flattened to within a quarter of a pixel.
constexpr double kPixelTolerance = 0.25;
// Scale steps per doubling: a mesh is reused within a step.
constexpr double kStepsPerOctave = 4;

std::uint8_t scaledAlpha(std::uint8_t a, double alpha) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(a * alpha), 0L, 255L));
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdULL;
}
std::uint64_t mixDouble(std::uint64_t h, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return mix(h, bits);
}
std::uint64_t placementKey(const void* shape, const Affine& m, double alpha) {
    std::uint64_t h = mix(0, reinterpret_cast<std::uintptr_t>(shape));
    for (double d : {m.a, m.b, m.c, m.d, m.tx, m.ty, alpha}) h = mixDouble(h, d);
    return h;
}

}  // namespace

std::string fillPlaceholders(const std::string& text, const clip::Clip& clip) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t open = text.find('{', i);
        if (open == std::string::npos) break;
        std::size_t close = text.find('}', open + 1);
        if (close == std::string::npos) break;
        out.append(text, i, open - i);
        std::string key = text.substr(open + 1, close - open - 1);
        std::optional<std::string> value;
        for (const clip::Clip* c = &clip; c && !value; c = c->parent()) value = c->prop(key);
        if (value)
            out += *value;
        else
            out.append(text, open, close - open + 1);
        i = close + 1;
    }
    out.append(text, i, std::string::npos);
    return out;
}

namespace {
// Unused room a kept list may gather, beyond what a frame uses, before it is built anew.
constexpr std::size_t kSpareVertices = 1 << 16, kSpareTexts = 256;
// Builds a clip's listing is kept unvisited.
constexpr std::uint64_t kListedLifetime = 600;
std::atomic<std::uint64_t> listMarks{0};

bool same(const Affine& l, const Affine& r) {
    return l.a == r.a && l.b == r.b && l.c == r.c && l.d == r.d && l.tx == r.tx && l.ty == r.ty;
}
}  // namespace

void DrawListBuilder::build(const clip::Clip& root, const Affine& stageToPixels, DrawList& out) {
    ++builds_;
    adoptWarmed(false);
    // Drawing given up since it was written takes room; past a frame's worth and some, the
    // list starts again.
    const bool kept = mark_ != 0 && out.keptBy == mark_ &&
                      out.vertices.size() <= 2 * usedLast_.vertices + kSpareVertices &&
                      out.indices.size() <= 2 * usedLast_.indices + 3 * kSpareVertices &&
                      out.texts.size() <= 2 * usedLast_.texts + kSpareTexts;
    if (!kept) {
        out.clear();
        clips_.clear();
        mark_ = listMarks.fetch_add(1, std::memory_order_relaxed) + 1;
        out.keptBy = mark_;
    }
    out.commands.clear();
    used_ = {};
    stageToPixels_ = stageToPixels;
    visit(root, root.worldMatrix(), 1.0, out);
    usedLast_ = used_;
    forgetUnused();
    // Clips gone (or long inside one given whole) are forgotten; one listed again after
    // that appends its drawing anew.
    if (builds_ % 64 == 0)
        std::erase_if(clips_, [&](const auto& kv) {
            return kv.second.mark != mark_ || builds_ - kv.second.seen > kListedLifetime;
        });
}

namespace {
// Placements per shape: a shape seldom shows under more linear parts at once (a few
// instances, a fade); one that turns every frame makes a new one each time.
constexpr std::size_t kPlacementsPerShape = 4;
// A shape placed again as it was some frames ago, after its placement was dropped, is in
// a loop (a tween that repeats): it keeps up to this many, a loop's worth.
constexpr std::size_t kLoopPlacements = 128;
// Builds a placement may go unused before it is dropped.
constexpr std::uint64_t kPlacementLifetime = 300;
}  // namespace

std::size_t DrawListBuilder::cachedPlacements() const {
    std::size_t n = 0;
    for (const auto& [shape, list] : placed_) n += list.kept.size();
    return n;
}

void DrawListBuilder::forgetUnused() {
    if (builds_ % 64 != 0) return;
    for (auto it = placed_.begin(); it != placed_.end();) {
        std::erase_if(it->second.kept, [&](const Placement& p) {
            return builds_ - p.lastUsed > kPlacementLifetime;
        });
        it = it->second.kept.empty() ? placed_.erase(it) : std::next(it);
    }
}

const DrawListBuilder::Placement& DrawListBuilder::placementFor(const clip::Shape& shape,
                                                                const Affine& m, double alpha,
                                                                double scale) {
    Placements& placements = placed_[&shape];
    auto& list = placements.kept;
    // Looked for from the one after the latest found: a loop comes round in its order.
    for (std::size_t k = 0; k < list.size(); ++k) {
        const std::size_t i = (placements.lastFound + 1 + k) % list.size();
        Placement& p = list[i];
        if (p.a == m.a && p.b == m.b && p.c == m.c && p.d == m.d && p.alpha == alpha) {
            p.lastUsed = builds_;
            placements.lastFound = i;
            return p;
        }
    }
    const std::array<double, 5> transformClass{m.a, m.b, m.c, m.d, alpha};
    auto& recent = placements.recent;
    if (std::find(recent.begin(), recent.end(), transformClass) != recent.end())
        placements.room = kLoopPlacements;
    if (recent.size() < kLoopPlacements) {
        recent.push_back(transformClass);
    } else {
        recent[placements.nextRecent] = transformClass;
        placements.nextRecent = (placements.nextRecent + 1) % kLoopPlacements;
    }
    if (list.size() >= placements.room) {
        auto oldest = std::min_element(list.begin(), list.end(), [](const auto& l, const auto& r) {
            return l.lastUsed < r.lastUsed;
        });
        list.erase(oldest);
    }
    ++placementsBuilt_;
    Placement& p = list.emplace_back(Placement{m.a, m.b, m.c, m.d, alpha, builds_, {}, {}});
    const ShapeMesh& mesh = meshFor(shape, scale);
    const Affine linear{m.a, m.b, m.c, m.d, 0, 0};
    for (const Piece& piece : mesh.pieces) addPiece(mesh, piece, linear, alpha, p);
    if (!p.vertices.empty()) {
        p.x0 = p.x1 = p.vertices[0].x;
        p.y0 = p.y1 = p.vertices[0].y;
    }
    for (const PlacedVertex& v : p.vertices) {
        p.x0 = std::min(p.x0, v.x), p.y0 = std::min(p.y0, v.y);
        p.x1 = std::max(p.x1, v.x), p.y1 = std::max(p.y1, v.y);
    }
    return p;
}

// `world` is the clip's worldMatrix(), made on the way down in the same order.
void DrawListBuilder::visit(const clip::Clip& clip, const Affine& world, double alpha,
                            DrawList& out) {
    if (!clip.visible()) return;
    alpha *= clip.alpha();
    if (alpha <= 0) return;
    const Affine m = stageToPixels_ * world;
    Listed& listed = clips_[clip.serial()];
    listed.seen = builds_;
    const bool known = listed.mark == mark_;
    if (known && listed.look == clip.lookRevision() && listed.alpha == alpha && same(listed.m, m)) {
        // Nothing in it changed: what it gave last time is still in the list.
        out.commands.insert(out.commands.end(), listed.commands.begin(), listed.commands.end());
        used_.vertices += listed.vertices;
        used_.indices += listed.indices;
        used_.texts += listed.texts;
        return;
    }
    ++clipsListed_;
    const std::size_t firstCommand = out.commands.size();
    const Use before = used_;
    // The slots of last time are read as the new ones are made; the two vectors swap
    // round, so neither is allocated again.
    std::vector<Slot> was = std::move(listed.spare);
    was.clear();
    if (known) was.swap(listed.slots);
    listed.slots.clear();
    std::size_t cursor = 0;
    clip.forEachLayer([&](const clip::Layer& layer, clip::Clip* child) {
        if (child) {
            visit(*child, world * child->transform().matrix(), alpha, out);
            return;
        }
        if (!layer.isInstance())
            for (const clip::Shape& shape : layer.shapes)
                listShape(shape, m, alpha, clip, was, cursor, listed.slots, out);
    });
    listed.spare = std::move(was);
    listed.mark = mark_;
    listed.look = clip.lookRevision();
    listed.m = m;
    listed.alpha = alpha;
    listed.commands.assign(out.commands.begin() + static_cast<std::ptrdiff_t>(firstCommand),
                           out.commands.end());
    listed.vertices = used_.vertices - before.vertices;
    listed.indices = used_.indices - before.indices;
    listed.texts = used_.texts - before.texts;
}

namespace {
// The slot `shape` (its outline when `outline`) had last time, taken; looked for from
// `cursor` on, as the order seldom changes.
template <class Slot>
Slot* takeSlot(std::vector<Slot>& was, std::size_t& cursor, const clip::Shape& shape,
               bool outline) {
    for (std::size_t k = 0; k < was.size(); ++k) {
        std::size_t i = (cursor + k) % was.size();
        if (was[i].shape == &shape && was[i].outline == outline) {
            cursor = i + 1;
            was[i].shape = nullptr;
            return &was[i];
        }
    }
    return nullptr;
}
}  // namespace

void DrawListBuilder::listShape(const clip::Shape& shape, const Affine& m, double alpha,
                                const clip::Clip& owner, std::vector<Slot>& was,
                                std::size_t& cursor, std::vector<Slot>& now, DrawList& out) {
    if (const auto* text = std::get_if<clip::Text>(&shape.geometry)) {
        listText(shape, *text, m, alpha, &owner, &was, &cursor, &now, out);
        return;
    }
    const double scale = m.maxScale();
    if (scale <= 0) return;
    Slot* old = was.empty() ? nullptr : takeSlot(was, cursor, shape, false);
    if (old && old->alpha == alpha && same(old->m, m)) {
        out.commands.push_back(old->cmd);
        used_.vertices += old->vertexCount;
        used_.indices += old->cmd.indexCount;
        now.push_back(std::move(*old));
        now.back().shape = &shape;
        return;
    }
    const Placement& placed = placementFor(shape, m, alpha, scale);
    if (placed.indices.empty()) return;
    ++shapesWritten_;
    const auto vertexCount = static_cast<std::uint32_t>(placed.vertices.size());
    const auto indexCount = static_cast<std::uint32_t>(placed.indices.size());
    Slot slot{&shape, false, m, alpha, {}, {}, 0, vertexCount};
    if (old && old->vertexCount == vertexCount && old->cmd.indexCount == indexCount) {
        // As many vertices as it had: over its own, which nothing else uses.
        slot.firstVertex = old->firstVertex;
        slot.cmd.firstIndex = old->cmd.firstIndex;
    } else {
        slot.firstVertex = static_cast<std::uint32_t>(out.vertices.size());
        slot.cmd.firstIndex = static_cast<std::uint32_t>(out.indices.size());
        out.vertices.resize(out.vertices.size() + vertexCount);
        out.indices.resize(out.indices.size() + indexCount);
    }
    slot.cmd.indexCount = indexCount;
    slot.cmd.key = placementKey(&shape, m, alpha);
    slot.cmd.bounds = writePlaced(placed, m, out, slot.firstVertex, slot.cmd.firstIndex);
    out.commands.push_back(slot.cmd);
    used_.vertices += vertexCount;
    used_.indices += indexCount;
    now.push_back(std::move(slot));
}

Rect DrawListBuilder::writePlaced(const Placement& placed, const Affine& m, DrawList& out,
                                  std::uint32_t firstVertex, std::uint32_t firstIndex) {
    Vertex* to = out.vertices.data() + firstVertex;
    for (const PlacedVertex& v : placed.vertices)
        *to++ = {static_cast<float>(v.x + m.tx),
                 static_cast<float>(v.y + m.ty),
                 v.r,
                 v.g,
                 v.b,
                 v.a,
                 0.f,
                 0.f};
    int* idx = out.indices.data() + firstIndex;
    const int base = static_cast<int>(firstVertex);
    for (int i : placed.indices) *idx++ = base + i;
    // Rounding keeps the order, so the box's corners give the vertices' box.
    return Rect{static_cast<float>(placed.x0 + m.tx), static_cast<float>(placed.y0 + m.ty),
                static_cast<float>(placed.x1 + m.tx), static_cast<float>(placed.y1 + m.ty)};
}

namespace {
int scaleStep(double pixelScale) {
    return static_cast<int>(std::ceil(std::log2(std::max(pixelScale, 1e-6)) * kStepsPerOctave));
}
}  // namespace

void DrawListBuilder::warmUp(const clip::Library& library, double pixelScale) {
    std::vector<const clip::ClipDef*> defs;
    for (const auto& [id, def] : library.all()) defs.push_back(&def);
    warmUp(defs, pixelScale);
}

void DrawListBuilder::warmUp(const std::vector<const clip::ClipDef*>& defs, double pixelScale) {
    finishWarmUp();
    std::vector<const clip::Shape*> shapes;
    for (const clip::ClipDef* def : defs)
        for (const clip::Layer& layer : def->layers)
            for (const clip::Shape& shape : layer.shapes)
                if (!std::holds_alternative<clip::Text>(shape.geometry)) shapes.push_back(&shape);
    const int step = scaleStep(pixelScale);
    // Only the shapes are read there, and nothing changes them while the library lives;
    // stopWarmUp() ends it before the library goes.
    stopWarming_ = std::make_shared<std::atomic<bool>>(false);
    warming_ =
        std::async(std::launch::async, [shapes = std::move(shapes), step, stop = stopWarming_] {
            std::vector<std::pair<MeshKey, ShapeMesh>> meshes;
            meshes.reserve(shapes.size());
            const double tolerance = kPixelTolerance / std::exp2(step / kStepsPerOctave);
            for (const clip::Shape* shape : shapes) {
                if (stop->load(std::memory_order_relaxed)) break;
                meshes.emplace_back(MeshKey{shape, step}, tessellate(*shape, tolerance));
            }
            return meshes;
        });
}

void DrawListBuilder::finishWarmUp() {
    adoptWarmed(true);
}

void DrawListBuilder::stopWarmUp() {
    if (!warming_.valid()) return;
    stopWarming_->store(true, std::memory_order_relaxed);
    warming_.wait();
    warming_ = {};
}

void DrawListBuilder::adoptWarmed(bool wait) {
    if (!warming_.valid()) return;
    if (!wait && warming_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    for (auto& [key, mesh] : warming_.get()) cache_.try_emplace(key, std::move(mesh));
}

const ShapeMesh& DrawListBuilder::meshFor(const clip::Shape& shape, double pixelScale) {
    int step = scaleStep(pixelScale);
    auto key = std::make_pair(&shape, step);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    double scaleOfStep = std::exp2(step / kStepsPerOctave);
    return cache_.emplace(key, tessellate(shape, kPixelTolerance / scaleOfStep)).first->second;
}

void addMerged(std::vector<Rect>& rects, Rect r) {
    if (r.empty()) return;
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (rects[i].intersects(r)) {
                r.include(rects[i]);
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
        }
    }
    rects.push_back(r);
}

std::vector<Rect> FrameDiff::update(const DrawList& now, const Rect& area, double margin,
                                    std::size_t maxRects) {
    std::vector<Item> items;
    items.reserve(now.commands.size());
    for (std::size_t k = 0; k < now.commands.size(); ++k)
        items.push_back({now.commands[k].key, now.commands[k].bounds, k});
    auto byKey = [](const Item& l, const Item& r) {
        if (l.key != r.key) return l.key < r.key;
        return std::tie(l.bounds.left, l.bounds.top, l.bounds.right, l.bounds.bottom) <
               std::tie(r.bounds.left, r.bounds.top, r.bounds.right, r.bounds.bottom);
    };
    std::sort(items.begin(), items.end(), byKey);
    std::vector<Rect> dirty;
    if (!valid_) {
        dirty.push_back(area);
    } else {
        auto grow = [&](Rect r) {
            return Rect{std::floor(r.left - margin), std::floor(r.top - margin),
                        std::ceil(r.right + margin), std::ceil(r.bottom + margin)};
        };
        // Whatever is in one frame and not the other, by key and place, is redrawn.
        std::vector<std::pair<std::size_t, std::size_t>> kept;  // (order now, order before)
        std::size_t i = 0, j = 0;
        while (i < last_.size() || j < items.size()) {
            if (j == items.size() || (i < last_.size() && byKey(last_[i], items[j]))) {
                addMerged(dirty, grow(last_[i++].bounds));
            } else if (i == last_.size() || byKey(items[j], last_[i])) {
                addMerged(dirty, grow(items[j++].bounds));
            } else {
                kept.emplace_back(items[j].order, last_[i].order);
                ++i;
                ++j;
            }
        }
        // A kept shape now drawn above one it was below: where it lies, the stacking changed.
        std::sort(kept.begin(), kept.end());
        std::size_t highest = 0;
        bool any = false;
        for (const auto& [order, before] : kept) {
            if (any && before < highest) addMerged(dirty, grow(now.commands[order].bounds));
            highest = any ? std::max(highest, before) : before;
            any = true;
        }
        while (dirty.size() > maxRects) {
            Rect all;
            for (const Rect& r : dirty) all.include(r);
            dirty = {all};
        }
        for (Rect& r : dirty) {
            r = {std::max(r.left, area.left), std::max(r.top, area.top),
                 std::min(r.right, area.right), std::min(r.bottom, area.bottom)};
        }
        std::erase_if(dirty,
                      [](const Rect& r) { return r.empty() || r.width() <= 0 || r.height() <= 0; });
    }
    last_ = std::move(items);
    valid_ = true;
    return dirty;
}

void DrawListBuilder::listText(const clip::Shape& shape, const clip::Text& text, const Affine& m,
                               double alpha, const clip::Clip* owner, std::vector<Slot>* was,
                               std::size_t* cursor, std::vector<Slot>* now, DrawList& out) {
    if (text.text.empty() || text.size <= 0) return;
    std::string words = owner && text.text.find('{') != std::string::npos
                            ? fillPlaceholders(text.text, *owner)
                            : text.text;
    auto add = [&](clip::Color color, double outline) {
        color.a = scaledAlpha(color.a, alpha);
        if (color.a == 0) return;
        Slot* old = was && !was->empty() ? takeSlot(*was, *cursor, shape, outline > 0) : nullptr;
        if (old && old->alpha == alpha && same(old->m, m) && old->words == words) {
            out.commands.push_back(old->cmd);
            ++used_.texts;
            now->push_back(std::move(*old));
            now->back().shape = &shape;
            return;
        }
        TextItem item{words, text.size, text.bold, text.align, text.pos, color, m, outline};
        DrawCommand cmd;
        cmd.kind = DrawCommand::Kind::Text;
        cmd.key = mix(mix(placementKey(&shape, m, alpha), std::hash<std::string>{}(words)),
                      outline > 0 ? 1 : 0);
        if (old) {
            cmd.text = old->cmd.text;
            out.texts[cmd.text] = std::move(item);
        } else {
            cmd.text = static_cast<std::uint32_t>(out.texts.size());
            out.texts.push_back(std::move(item));
        }
        out.commands.push_back(cmd);
        ++used_.texts;
        if (now) now->push_back(Slot{&shape, outline > 0, m, alpha, words, cmd, 0, 0});
    };
    // The outline goes beneath the letters, as one draw of the font's own stroke.
    bool outlined = shape.paint.stroke && shape.paint.strokeWidth > 0;
    if (outlined) add(*shape.paint.stroke, shape.paint.strokeWidth);
    if (shape.paint.fill || !outlined) add(shape.paint.fill.value_or(clip::Color{}), 0);
}

void DrawListBuilder::addShape(const clip::Shape& shape, const Affine& m, double alpha,
                               DrawList& out, const clip::Clip* owner) {
    if (const auto* text = std::get_if<clip::Text>(&shape.geometry)) {
        listText(shape, *text, m, alpha, owner, nullptr, nullptr, nullptr, out);
        return;
    }
    double scale = m.maxScale();
    if (scale <= 0) return;
    const Placement& placed = placementFor(shape, m, alpha, scale);
    if (placed.indices.empty()) return;
    DrawCommand cmd;
    const auto firstVertex = static_cast<std::uint32_t>(out.vertices.size());
    cmd.firstIndex = static_cast<std::uint32_t>(out.indices.size());
    cmd.indexCount = static_cast<std::uint32_t>(placed.indices.size());
    out.vertices.resize(out.vertices.size() + placed.vertices.size());
    out.indices.resize(out.indices.size() + placed.indices.size());
    cmd.key = placementKey(&shape, m, alpha);
    cmd.bounds = writePlaced(placed, m, out, firstVertex, cmd.firstIndex);
    out.commands.push_back(cmd);
}

void DrawListBuilder::addPiece(const ShapeMesh& mesh, const Piece& piece, const Affine& m,
                               double alpha, Placement& out) {
    std::uint8_t a = scaledAlpha(piece.color.a, alpha);
    if (a == 0 || piece.pointCount < 3) return;
    const std::uint32_t n = piece.pointCount;
    scratch_.resize(n);
    Rect box;
    double area2 = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        scratch_[i] = m.apply(mesh.points[piece.firstPoint + i]);
        box.include(scratch_[i]);
    }
    for (std::uint32_t i = 0; i < n; ++i) area2 += base::cross(scratch_[i], scratch_[(i + 1) % n]);

    const int base = static_cast<int>(out.vertices.size());
    const double roomScale = std::min(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
    // A fill whose edge lies well inside its own opaque outline needs no fringe: the outline
    // paints over every pixel it would change (its spikes at sharp corners included).
    const bool underOutline =
        piece.coveredBy > 0 && alpha >= 1 && piece.coveredBy * roomScale >= 2.5 * fringe_;
    const bool fringe = fringe_ > 0 && std::abs(area2) > 1e-9 && !underOutline;
    auto vertex = [&](Vec2 p, std::uint8_t alphaByte) {
        out.vertices.push_back({p.x, p.y, piece.color.r, piece.color.g, piece.color.b, alphaByte});
    };
    if (!fringe) {
        for (std::uint32_t i = 0; i < n; ++i) vertex(scratch_[i], a);
        for (std::uint32_t k = 0; k < piece.indexCount; ++k)
            out.indices.push_back(base + static_cast<int>(mesh.indices[piece.firstIndex + k]));
        return;
    }
    // Per vertex, the offset that moves its outer edges out by one unit while an inner
    // neighbour edge keeps its line.
    const double sign = area2 > 0 ? 1.0 : -1.0;
    const std::uint8_t* outerEdge = mesh.outer.data() + piece.firstPoint;
    // Edge i runs from point i to the next; its length is measured once for both ends.
    edges_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const Vec2 d = scratch_[i + 1 == n ? 0 : i + 1] - scratch_[i];
        edges_[i] = {d, base::length(d)};
    }
    auto outward = [&](const Edge& e) {
        if (e.length < 1e-12) return Vec2{};
        return Vec2{e.d.y / e.length * sign, -e.d.x / e.length * sign};
    };
    auto along = [](Vec2 d, double length) { return length < 1e-12 ? Vec2{} : d * (1.0 / length); };
    miters_.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t prevI = i == 0 ? n - 1 : i - 1;
        const Edge &in = edges_[prevI], &out = edges_[i];
        const bool inEdge = outerEdge[prevI] != 0, outEdge = outerEdge[i] != 0;
        Vec2 n1 = outward(in), n2 = outward(out);
        Vec2 miter{};
        if (inEdge && outEdge) {
            double den = 1 + base::dot(n1, n2);
            miter = den > 1e-6 ? (n1 + n2) * (1.0 / den) : n1;
        } else if (inEdge) {
            // Slide along the inner edge that leaves this point until the outer one has moved a
            // unit.
            Vec2 d = along(out.d, out.length);
            double c = base::dot(d, n1);
            miter = std::abs(c) > 0.2 ? d * (1.0 / c) : n1;
        } else if (outEdge) {
            Vec2 d = along(Vec2{} - in.d, in.length);
            double c = base::dot(d, n2);
            miter = std::abs(c) > 0.2 ? d * (1.0 / c) : n2;
        }
        // Sharp spikes: keep the fringe short. (Well under 3 needs no exact length.)
        if (base::dot(miter, miter) > 8.99) {
            double len = base::length(miter);
            if (len > 3) miter = miter * (3 / len);
        }
        miters_[i] = miter;
    }
    // Pieces smaller than the fringe are not pulled in, or they would turn inside out.
    const bool inset =
        piece.inset && (piece.room > 0 ? piece.room * roomScale > fringe_
                                       : box.width() > 2 * fringe_ && box.height() > 2 * fringe_);
    const double in = inset ? fringe_ / 2 : 0, outW = fringe_ - in;
    for (std::uint32_t i = 0; i < n; ++i) vertex(scratch_[i] - miters_[i] * in, a);
    for (std::uint32_t i = 0; i < n; ++i) vertex(scratch_[i] + miters_[i] * outW, 0);
    for (std::uint32_t k = 0; k < piece.indexCount; ++k)
        out.indices.push_back(base + static_cast<int>(mesh.indices[piece.firstIndex + k]));
    const int outer = base + static_cast<int>(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!outerEdge[i]) continue;
        int j = static_cast<int>((i + 1) % n), ii = static_cast<int>(i);
        out.indices.insert(out.indices.end(),
                           {base + ii, outer + ii, outer + j, base + ii, outer + j, base + j});
    }
}

void listAhead(DrawListBuilder& builder, const clip::Library& library, const std::string& rootId,
               int frame, double stageWidth, double stageHeight, const Affine& stageToPixels,
               DrawList& out) {
    clip::Scene scratch(library, {}, stageWidth, stageHeight);
    // Clips that want their game logic say so here; without it they show as placed.
    scratch.setProblemSink([](const std::string&) {});
    clip::Clip& root = scratch.createRoot(rootId);
    root.gotoAndStop(frame);
    out.clear();
    builder.build(root, stageToPixels, out);
}

}  // namespace render
