// SPDX-License-Identifier: MIT
#pragma once

// Draws draw lists with an SDL renderer: the window's, or a software renderer on a
// surface for PNG output. Text goes through SDL2_ttf and is kept as textures.

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "clip/clip_def.hpp"
#include "draw_list.hpp"
#include "raster.hpp"

namespace render {

/// Every character the game can draw with `library`: its texts, its props (which fill a
/// text's "{key}"), the digits the game fills in itself and the unsaved notice's lines.
std::u32string charactersShown(const clip::Library& library);

/// The text faces for one font path (a .ttf, .otf or .ttc) and its other weight. Opening
/// them reads a large file, so it may happen on any thread, before there is a window; a
/// Painter then takes them over.
class Fonts {
public:
    Fonts() = default;
    /// When the font cannot be opened, says so once on stderr: there is then no text.
    static Fonts open(const std::string& fontPath);
    /// The same faces from copies cut down to a few characters, when `cutFolder` has
    /// them: its fonts.txt names, per line, a copy and the file it was cut from
    /// ("game-regular.otf<TAB>/path/Font-Regular.ttc"). Used only when both faces were cut
    /// and the copies have a glyph for every character of `shown`; otherwise, without a
    /// word, open(fontPath). A large font's tables cost megabytes once open.
    static Fonts open(const std::string& fontPath, const std::filesystem::path& cutFolder,
                      const std::u32string& shown);
    Fonts(Fonts&& other) noexcept;
    Fonts& operator=(Fonts&& other) noexcept;
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    ~Fonts();

    TTF_Font* regular = nullptr;
    TTF_Font* bold = nullptr;  // null: the regular face in bold style
    bool cut = false;          // the faces are the cut copies

private:
    static Fonts openFaces(const std::string& regularPath, const std::string& boldPath, bool quiet);
    void close();
    bool ttfStarted_ = false;
};

/// The backdrop of a frame to come, painted without a window (on any thread): the pixels
/// over white of a list's commands below its first text, for a target of `width` ×
/// `height` in `format`.
struct BackdropAhead {
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    Uint32 format = 0;
    /// Empty for a list that starts with text or a format the rasteriser does not fill.
    static BackdropAhead paint(const DrawList& list, int width, int height, Uint32 format);
};

/// One text rendered by the font library, before it is a texture: on whichever thread
/// holds the fonts.
struct RenderedText {
    struct FreeSurface {
        void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
    };
    std::unique_ptr<SDL_Surface, FreeSurface> surface;  // white letters; null: none
    int ascent = 0;
    static RenderedText render(const Fonts& fonts, const TextItem& item, int pixelSize,
                               int outline);
};

/// The texts of a frame to come, rendered before there is a window (by the thread that
/// holds the fonts), each once per (words, pixel size, weight, outline pixels).
struct TextsAhead {
    std::vector<std::pair<std::tuple<std::string, int, bool, int>, RenderedText>> texts;
    static TextsAhead render(const Fonts& fonts, const DrawList& list);
};

/// Draws onto one SDL renderer, which must outlive it. Event thread.
class Painter {
public:
    /// `fontPath` is the font for all text (a .ttf, .otf or .ttc); when it cannot be
    /// opened, says so once on stderr and draws no text.
    Painter(SDL_Renderer* renderer, const std::string& fontPath)
        : Painter(renderer, Fonts::open(fontPath)) {}
    /// With faces opened beforehand.
    Painter(SDL_Renderer* renderer, Fonts fonts);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    ~Painter();

    /// Fills in the pixel bounds of the list's text (rendering any text not yet kept).
    /// Once per frame: it also notes which of the lowest commands stay as they were.
    void prepare(DrawList& list);
    /// Draws the list in order; with `only`, just the commands that reach into it, over
    /// white (the caller clips the renderer to it, and clears it to white unless there is
    /// a pixel target). With a pixel target and `only`, the lowest commands that stayed
    /// the same over the last frames (the backdrop) are not painted again: their pixels
    /// are kept, tile by tile, and copied in place of the white.
    void draw(const DrawList& list, const base::Rect* only = nullptr);
    /// Draws on another renderer from now on (null: none until the next), dropping the
    /// text kept as the old one's textures while it still lives, and the pixel target.
    void setRenderer(SDL_Renderer* renderer);
    /// The renderer's pixels when they are in memory (a software renderer's surface):
    /// triangles are then filled by the game's own rasteriser, at full precision.
    /// Null goes back to SDL's. The surface must be the one the renderer draws on.
    void setPixelTarget(SDL_Surface* surface);
    [[nodiscard]] bool hasPixelTarget() const { return target_ != nullptr; }
    /// How many of the lowest commands the backdrop holds now (0: none).
    [[nodiscard]] std::size_t backdropDepth() const { return backdrop_.keys.size(); }
    /// Call once per presented frame: drops text textures unused for a few seconds, and
    /// kept rectangles unused for a few loops of an animation.
    void endFrame();
    /// Rectangles copied from those kept rather than painted, so far.
    [[nodiscard]] std::uint64_t regionsCopied() const { return regionsCopied_; }

    /// Work for a frame still to come, done ahead from a list of it, so that frame does
    /// not wait for it; the pictures are the same either way. Renders the list's texts
    /// (they are then kept as if drawn now).
    void renderTextsAhead(DrawList& list);
    /// With a pixel target: paints the backdrop of the list's commands below its first
    /// text, which the first frame whose lowest commands are these takes at once. Until
    /// then (or forgetAhead) no other backdrop is kept.
    void paintBackdropAhead(const DrawList& list);
    /// Takes a backdrop painted ahead elsewhere, as paintBackdropAhead would paint it, for
    /// the next frame alone.
    void takeBackdropAhead(BackdropAhead ahead);
    /// Takes texts rendered ahead elsewhere, kept as if rendered now.
    void takeTextsAhead(TextsAhead ahead);
    /// Texts kept as textures now.
    [[nodiscard]] std::size_t textsKept() const { return texts_.size(); }
    /// Of those, the texts put away: kept as their letters' alpha alone (a quarter of a
    /// texture's memory) after a second unused, a texture again when next drawn.
    [[nodiscard]] std::size_t textsPutAway() const;
    /// Drops a backdrop painted ahead that no frame took.
    void forgetAhead();
    [[nodiscard]] std::size_t backdropAheadDepth() const { return ahead_.keys.size(); }

private:
    struct CachedText {
        SDL_Texture* texture = nullptr;      // null while put away
        std::vector<std::uint8_t> coverage;  // put away: the white letters' alpha, row by row
        int width = 0, height = 0, ascent = 0;
        std::uint64_t lastUsed = 0;
        int outline = 0;          // pixels of outline around the letters
        bool superseded = false;  // the next frame drew the same words at another size
        bool ahead = false;       // rendered for a frame to come and not drawn since
    };
    const CachedText* textFor(const TextItem& item, int pixelSize);
    // A texture of a rendered text's pixels that can be read back (software renderer) or
    // SDL's own copy of them.
    SDL_Texture* textureOf(SDL_Surface* surface);
    void putAway(CachedText& text);
    bool takeOut(CachedText& text);
    // Keeps a rendered text as a texture under `key`.
    const CachedText* keep(std::tuple<std::string, int, bool, int> key, RenderedText rendered);
    // The text's quad in pixels (corners clockwise from the top-left), or false.
    bool textQuad(const TextItem& item, const CachedText*& text, base::Vec2 corners[4]);
    void drawText(const TextItem& item);

    void drawCulled(const DrawList& list, const base::Rect* only);
    void drawOnTarget(const DrawList& list, const base::Rect* only);
    [[nodiscard]] PixelTarget windowTarget() const;

    // The backdrop: the target's pixels over white after the list's first `keys.size()`
    // commands, for the tiles marked in `tiles`.
    struct Backdrop {
        static constexpr int kTile = 32;
        std::vector<std::uint64_t> keys;
        std::vector<std::uint32_t> pixels;
        std::vector<char> tiles;
        int width = 0, height = 0, columns = 0;
        Uint32 format = 0;
        std::size_t wanted = 0;  // the depth the last frames agree on, and for how many
        int steady = 0;
        void reset(std::size_t depth, const DrawList& list);
        // Sized for a target of w × h pixels in `format`; no tile kept after a change.
        void fit(int w, int h, Uint32 format);
        // The size and format, and every tile marked `tile` (1: kept); the pixels as they are.
        void shape(int w, int h, Uint32 format, char tile);
    };
    // A redrawn rectangle as it was painted: the same rectangle with the same commands
    // reaching into it (by key, in order) shows the same pixels, so a looping animation
    // (a star's pulse, the flag) is copied from its last cycle instead of painted again.
    struct KeptRegion {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::vector<std::uint64_t> keys;
        std::vector<std::uint32_t> pixels;
        std::uint64_t lastUsed = 0;
        bool inLoop = false;  // copied back: counted in loopBytes_
    };
    // The keys of the commands that reach into `only`, and a hash of them with the box.
    std::uint64_t regionKey(const DrawList& list, const base::Rect& only, int x0, int y0, int x1,
                            int y1);
    bool copyKeptRegion(std::uint64_t hash, int x0, int y0, int x1, int y1);
    void keepRegion(std::uint64_t hash, int x0, int y0, int x1, int y1);
    void noteFrame(const DrawList& list);
    bool takeAhead(const DrawList& list);
    // Paints the triangle commands [from, to) inside `clip`; a large clip is cut into
    // bands of rows painted on the band threads at once.
    void paintRange(const DrawList& list, std::size_t from, std::size_t to, const PixelTarget& t,
                    const base::Rect& clip);
    // Copies the backdrop into `only` (painting any of its tiles not kept yet); returns
    // the first command left to draw.
    std::size_t restoreBackdrop(const DrawList& list, const base::Rect& only);

    SDL_Renderer* renderer_;
    bool software_ = false;  // SDL's own rasteriser: opaque runs skip blending
    std::vector<int> run_;   // indices of the run being gathered
    SDL_Surface* target_ = nullptr;
    bool targetAlpha_ = false;
    Fonts fonts_;
    std::uint64_t frame_ = 0;
    std::map<std::tuple<std::string, int, bool, int>, CachedText> texts_;
    std::vector<std::uint64_t> lastKeys_;  // the last frame's commands
    Backdrop backdrop_;
    Backdrop ahead_;                  // painted ahead for a frame to come, every tile kept
    bool aheadForNextFrame_ = false;  // taken from elsewhere for the next frame alone
    bool renderingAhead_ = false;     // in renderTextsAhead() or takeTextsAhead()
    std::unordered_multimap<std::uint64_t, KeptRegion> kept_;
    std::vector<std::uint64_t> regionKeys_;  // the rectangle being drawn's, as regionKey made them
    std::size_t keptBytes_ = 0;              // of rectangles not copied back yet
    std::size_t loopBytes_ = 0;              // of those copied back, in a loop
    int keptWidth_ = 0, keptHeight_ = 0;     // the target the kept pixels were painted for
    Uint32 keptFormat_ = 0;
    std::uint64_t regionsCopied_ = 0;
    class Bands;
    std::unique_ptr<Bands> bands_;  // made at the first large repaint
};

/// Paints one triangle command onto `target` inside `clip` (pixels): a translucent
/// shape's runs of one colour are blended once each, as one layer, so its overlaps at the
/// joins do not show.
void paintShape(const DrawList& list, const DrawCommand& cmd, const PixelTarget& target,
                const base::Rect& clip);

/// Renders `root` to an ARGB surface of the stage's size times `scale`, drawing at
/// `supersample` times that and box-filtering down. The caller frees the surface.
/// Software only: needs no window. Returns null (with SDL_GetError set) on failure.
SDL_Surface* renderToSurface(const clip::Clip& root, double stageWidth, double stageHeight,
                             double scale, int supersample, const std::string& fontPath);
/// As above for any stage-space rectangle `area` (its top-left lands on the first pixel),
/// over a background of `background`.
SDL_Surface* renderAreaToSurface(const clip::Clip& root, const base::Rect& area, double scale,
                                 int supersample, const std::string& fontPath,
                                 SDL_Color background = {255, 255, 255, 255});

/// Writes a surface as PNG; false (with a message on stderr naming the file) on failure.
bool savePng(SDL_Surface* surface, const std::string& path);

}  // namespace render
