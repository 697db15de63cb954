// SPDX-License-Identifier: MIT
#pragma once

// Draws draw lists with an SDL renderer: the window's, or a software renderer on a
// surface for PNG output. Text goes through SDL2_ttf and is kept as textures.

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "draw_list.hpp"

namespace render {

/// Draws onto one SDL renderer, which must outlive it. Event thread.
class Painter {
public:
    /// `fontPath` is the font for all text (a .ttf, .otf or .ttc); when it cannot be
    /// opened, says so once on stderr and draws no text.
    Painter(SDL_Renderer* renderer, const std::string& fontPath);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    ~Painter();

    /// Fills in the pixel bounds of the list's text (rendering any text not yet kept).
    void prepare(DrawList& list);
    /// Draws the list in order; with `only`, just the commands that reach into it
    /// (the caller clips the renderer to it).
    void draw(const DrawList& list, const base::Rect* only = nullptr);
    /// The renderer's pixels when they are in memory (a software renderer's surface):
    /// triangles are then filled by the game's own rasteriser, at full precision.
    /// Null goes back to SDL's. The surface must be the one the renderer draws on.
    void setPixelTarget(SDL_Surface* surface);
    /// Call once per presented frame: drops text textures unused for a few seconds.
    void endFrame();

private:
    struct CachedText {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0, ascent = 0;
        std::uint64_t lastUsed = 0;
        int outline = 0;  // pixels of outline around the letters
    };
    const CachedText* textFor(const TextItem& item, int pixelSize);
    static int outlinePixels(const TextItem& item, int pixelSize);
    // The text's quad in pixels (corners clockwise from the top-left), or false.
    bool textQuad(const TextItem& item, const CachedText*& text, base::Vec2 corners[4]);
    void drawText(const TextItem& item);

    void drawCulled(const DrawList& list, const base::Rect* only);
    template <class Flush>
    bool drawTranslucentRuns(const DrawList& list, const int* idx, std::uint32_t count,
                             const base::Rect* only, Flush& flush);

    SDL_Renderer* renderer_;
    bool software_ = false;  // SDL's own rasteriser: opaque runs skip blending
    std::vector<int> run_;   // indices of the run being gathered
    SDL_Surface* target_ = nullptr;
    bool targetAlpha_ = false;
    TTF_Font* regular_ = nullptr;
    TTF_Font* bold_ = nullptr;  // null: the regular face in bold style
    bool ttfStarted_ = false;
    std::uint64_t frame_ = 0;
    std::map<std::tuple<std::string, int, bool, int>, CachedText> texts_;
};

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
