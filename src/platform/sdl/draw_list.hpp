// SPDX-License-Identifier: MIT
#pragma once

// Walks the clip tree and turns what it shows into pixel-space triangles and text
// requests. No SDL here, so the same list can be drawn by any renderer, measured in
// a benchmark and checked in tests.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "clip/clip.hpp"
#include "tessellate.hpp"

namespace render {

using base::Affine;
using base::Rect;

/// A vertex laid out like SDL_Vertex (position, colour, texture coordinate).
struct Vertex {
    float x = 0, y = 0;
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    float u = 0, v = 0;
};

/// One line of text to draw: the text with its placeholders filled, the font size in
/// the shape's units, and the matrix from the shape's space to pixels.
struct TextItem {
    std::string text;
    double size = 24;
    bool bold = false;
    clip::TextAlign align = clip::TextAlign::Left;
    Vec2 pos;
    clip::Color color;  // alpha already multiplied by the clips' alpha
    Affine toPixels;
    double outline = 0;  // > 0: the outline that reaches this far outside the letters
};

/// One shape of the frame: its untextured triangles (a range of `indices`) or one
/// text item, with where it lands in pixels and a key that changes whenever what it
/// draws changes (shape, placement, alpha).
struct DrawCommand {
    enum class Kind { Triangles, Text } kind = Kind::Triangles;
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t text = 0;  // into DrawList::texts
    base::Rect bounds;       // pixels; for text filled in by the painter
    std::uint64_t key = 0;
};

/// Everything one frame draws, in order: the commands. A list a builder keeps from frame
/// to frame also holds vertices, indices and texts no command uses any more.
struct DrawList {
    std::vector<Vertex> vertices;
    std::vector<int> indices;
    std::vector<TextItem> texts;
    std::vector<DrawCommand> commands;
    std::uint64_t keptBy = 0;  // the builder's mark while it keeps its drawing here
    void clear() {
        vertices.clear();
        indices.clear();
        texts.clear();
        commands.clear();
        keptBy = 0;
    }
};

/// What changed between two frames, as a few pixel rectangles to redraw: shapes that
/// appeared, went, moved or faded, and shapes whose stacking order changed.
class FrameDiff {
public:
    /// The regions of `now` that differ from the frame given last time (everything
    /// after reset()), merged into at most `maxRects` rectangles, grown by `margin`
    /// pixels and kept inside `area`. Returns nothing when the frames are the same.
    std::vector<base::Rect> update(const DrawList& now, const base::Rect& area, double margin = 2,
                                   std::size_t maxRects = 8);
    /// Forgets the last frame: the next update covers all of `area`.
    void reset() { valid_ = false; }

private:
    struct Item {
        std::uint64_t key;
        base::Rect bounds;
        std::size_t order;  // its place in the frame's drawing order
    };
    std::vector<Item> last_;
    bool valid_ = false;
};

/// Adds `r` to a set of rectangles, merging it with every one it overlaps.
void addMerged(std::vector<base::Rect>& rects, base::Rect r);

/// Fills each "{key}" in `text` from the prop `key` of `clip` or its nearest ancestor
/// that has one; a key no clip has stays as written.
std::string fillPlaceholders(const std::string& text, const clip::Clip& clip);

/// Builds draw lists. Keeps the meshes of the shapes it has seen, per shape and scale
/// step, and each shape's placed triangles with their anti-aliasing fringe per linear
/// part of its matrix and alpha (its transform class), so a shape that only moves costs
/// a copy of its vertices. Given the list it built last time, it lists again only what
/// changed: a clip whose look revision, matrix and alpha are as then gives the commands
/// it gave then, and a shape placed anew overwrites its own vertices when their number
/// is the same. The library the shapes live in must outlive the builder. Event thread.
class DrawListBuilder {
public:
    /// `fringe` is the width of the anti-aliasing edge in pixels (0 turns it off).
    explicit DrawListBuilder(double fringe = 1.0) : fringe_(fringe) {}

    /// Makes `out`'s commands what `root` and everything under it shows; `stageToPixels`
    /// maps stage units to the target's pixels. `out` is best the list given last time,
    /// with at most commands appended since: then only what changed is listed again.
    /// Any other list (or one cleared) is emptied first.
    void build(const clip::Clip& root, const Affine& stageToPixels, DrawList& out);
    /// Appends one shape drawn through `toPixels` with `alpha`.
    void addShape(const clip::Shape& shape, const Affine& toPixels, double alpha, DrawList& out,
                  const clip::Clip* owner = nullptr);
    /// Tessellates every shape of `library` for drawing at `pixelScale` pixels per unit,
    /// on another thread, so that the first frame of a screen finds its meshes ready.
    /// The meshes join the builder's at a later build; shapes drawn before that are
    /// tessellated as usual.
    void warmUp(const clip::Library& library, double pixelScale);
    /// The same for the shapes of `defs` only (the screens ahead); the defs must outlive
    /// the warm-up as the library does.
    void warmUp(const std::vector<const clip::ClipDef*>& defs, double pixelScale);
    /// Waits for a warm-up under way and takes its meshes.
    void finishWarmUp();
    /// Whether no warm-up is under way any more (its meshes join at the next build).
    [[nodiscard]] bool warmUpDone() const {
        return !warming_.valid() ||
               warming_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    /// Ends a warm-up under way without its meshes, before its library goes away.
    void stopWarmUp();
    /// Meshes kept so far.
    [[nodiscard]] std::size_t cachedMeshes() const { return cache_.size(); }
    /// Placed meshes kept so far, and how many shapes were placed afresh.
    [[nodiscard]] std::size_t cachedPlacements() const;
    [[nodiscard]] std::uint64_t placementsBuilt() const { return placementsBuilt_; }
    /// Forgets every mesh (after the content was reloaded).
    void clearCache() {
        finishWarmUp();
        cache_.clear();
        placed_.clear();
        clips_.clear();
        mark_ = 0;
    }
    /// Clips listed afresh (not given as they were) and shapes placed into the list (not
    /// kept there) so far.
    [[nodiscard]] std::uint64_t clipsListed() const { return clipsListed_; }
    [[nodiscard]] std::uint64_t shapesWritten() const { return shapesWritten_; }

private:
    // A shape's triangles through the linear part of a matrix, before its translation.
    struct PlacedVertex {
        double x, y;
        std::uint8_t r, g, b, a;
    };
    struct Placement {
        double a, b, c, d, alpha;
        std::uint64_t lastUsed = 0;
        std::vector<PlacedVertex> vertices;
        std::vector<int> indices;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the vertices' box
    };
    // One command a clip gave, with what it was made from.
    struct Slot {
        const clip::Shape* shape = nullptr;  // null once taken again
        bool outline = false;                // a text's outline, beneath its letters
        Affine m;
        double alpha = 0;
        std::string words;  // a text's, placeholders filled
        DrawCommand cmd;
        std::uint32_t firstVertex = 0, vertexCount = 0;
    };
    // What a clip gave at its latest listing.
    struct Listed {
        std::uint64_t mark = 0;  // the list it went into
        std::uint64_t seen = 0;  // the latest build that visited it
        std::uint64_t look = 0;
        Affine m;
        double alpha = 0;
        std::vector<Slot> slots;                           // its own shapes, in drawing order
        std::vector<Slot> spare;                           // room for the next listing's
        std::vector<DrawCommand> commands;                 // its own and its children's
        std::size_t vertices = 0, indices = 0, texts = 0;  // what those use
    };
    struct Use {
        std::size_t vertices = 0, indices = 0, texts = 0;
    };
    const Placement& placementFor(const clip::Shape& shape, const Affine& m, double alpha,
                                  double scale);
    void forgetUnused();

    void visit(const clip::Clip& clip, const Affine& world, double alpha, DrawList& out);
    void listShape(const clip::Shape& shape, const Affine& m, double alpha, const clip::Clip& owner,
                   std::vector<Slot>& was, std::size_t& cursor, std::vector<Slot>& now,
                   DrawList& out);
    void listText(const clip::Shape& shape, const clip::Text& text, const Affine& m, double alpha,
                  const clip::Clip* owner, std::vector<Slot>* was, std::size_t* cursor,
                  std::vector<Slot>* now, DrawList& out);
    // Writes `placed` through `m`'s translation at the given places of `out`.
    static Rect writePlaced(const Placement& placed, const Affine& m, DrawList& out,
                            std::uint32_t firstVertex, std::uint32_t firstIndex);
    const ShapeMesh& meshFor(const clip::Shape& shape, double pixelScale);
    void addPiece(const ShapeMesh& mesh, const Piece& piece, const Affine& m, double alpha,
                  Placement& out);

    double fringe_;
    using MeshKey = std::pair<const clip::Shape*, int>;
    void adoptWarmed(bool wait);
    std::map<MeshKey, ShapeMesh> cache_;
    std::future<std::vector<std::pair<MeshKey, ShapeMesh>>> warming_;
    std::shared_ptr<std::atomic<bool>> stopWarming_;
    struct Placements {
        std::vector<Placement> kept;
        // The transform classes of its latest placements, dropped ones too.
        std::vector<std::array<double, 5>> recent;
        std::size_t nextRecent = 0;
        std::size_t room = 4;  // placements it may keep
        std::size_t lastFound = 0;
    };
    std::unordered_map<const clip::Shape*, Placements> placed_;
    std::uint64_t builds_ = 0, placementsBuilt_ = 0;
    // Keeping drawing in a list: the list's mark, what each clip gave, by serial, and
    // how much of the list the latest frame used.
    std::uint64_t mark_ = 0;
    std::unordered_map<std::uint64_t, Listed> clips_;
    Use used_, usedLast_;
    Affine stageToPixels_;
    std::uint64_t clipsListed_ = 0, shapesWritten_ = 0;
    std::vector<Vec2> scratch_;
    std::vector<Vec2> miters_;
    struct Edge {
        Vec2 d;
        double length;
    };
    std::vector<Edge> edges_;
};

/// Lists what the definition `rootId` shows at its `frame` as a root would, without any
/// game logic (in a scratch scene of its own, gone on return), for work done ahead of
/// that frame: the shapes' placements join `builder`'s, so the frame finds them made.
void listAhead(DrawListBuilder& builder, const clip::Library& library, const std::string& rootId,
               int frame, double stageWidth, double stageHeight, const Affine& stageToPixels,
               DrawList& out);

}  // namespace render
