// SPDX-License-Identifier: MIT
#pragma once

// Draws draw lists into the page's canvas: the desktop's rasteriser fills the triangles
// into pixels in memory, text comes as alpha masks drawn by the browser with the game's
// web font, and only the rectangles that changed are copied to the canvas.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "draw_list.hpp"
#include "raster.hpp"

namespace render {

/// The canvas's pixels. Event thread.
class CanvasPainter {
public:
    /// `family` is the page's font family for all text.
    explicit CanvasPainter(std::string family) : family_(std::move(family)) {}
    CanvasPainter(const CanvasPainter&) = delete;
    CanvasPainter& operator=(const CanvasPainter&) = delete;

    /// Sizes the pixels (everything is drawn anew after a change).
    void resize(int width, int height);
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

    /// Fills in the pixel bounds of the list's text.
    void prepare(DrawList& list);
    /// Fills `region` (white on the stage `stage`, black in the bars around it) and draws
    /// what of the list reaches into it: what the content draws beyond the stage shows.
    void draw(const DrawList& list, const base::Rect& region, const base::Rect& stage);
    /// Copies `regions` to the canvas.
    void present(const std::vector<base::Rect>& regions);
    /// Once per presented frame: drops text unused for a few seconds.
    void endFrame();

private:
    struct Mask {
        std::vector<std::uint8_t> alpha;
        int width = 0, height = 0, ascent = 0, outline = 0;
        std::uint64_t lastUsed = 0;
    };
    const Mask* maskFor(const TextItem& item, int pixelSize);
    bool textPlacement(const TextItem& item, const Mask*& mask, base::Affine& maskToPixels);
    void drawText(const TextItem& item, const base::Rect& clip);

    std::string family_;
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> argb_;  // what the rasteriser draws on
    std::vector<std::uint8_t> rgba_;   // what the canvas takes
    std::uint64_t frame_ = 0;
    std::map<std::tuple<std::string, int, bool, int>, Mask> texts_;
};

}  // namespace render
