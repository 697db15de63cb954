// SPDX-License-Identifier: MIT
#pragma once

// The stage shown whole and centred in a window of any shape, with bars on the
// long sides: the one mapping between stage units and the window's pixels.

#include <algorithm>

#include "base/geometry.hpp"

namespace render {

/// Where the stage sits in a drawable of `pixelWidth` x `pixelHeight` pixels.
struct Letterbox {
    double scale = 1;  // pixels per stage unit
    double left = 0;   // the stage's top-left corner, in pixels
    double top = 0;
    double stageWidth = 640;
    double stageHeight = 960;

    /// Fits the stage into the drawable, centred, keeping its aspect.
    static Letterbox fit(double stageWidth, double stageHeight, double pixelWidth,
                         double pixelHeight) {
        Letterbox box;
        box.stageWidth = stageWidth;
        box.stageHeight = stageHeight;
        if (stageWidth <= 0 || stageHeight <= 0 || pixelWidth <= 0 || pixelHeight <= 0) return box;
        box.scale = std::min(pixelWidth / stageWidth, pixelHeight / stageHeight);
        box.left = (pixelWidth - stageWidth * box.scale) / 2;
        box.top = (pixelHeight - stageHeight * box.scale) / 2;
        return box;
    }
    /// Stage units to pixels.
    [[nodiscard]] base::Affine stageToPixels() const { return {scale, 0, 0, scale, left, top}; }
    /// A pixel position in stage units (outside the stage when in a bar).
    [[nodiscard]] base::Vec2 toStage(base::Vec2 pixel) const {
        return {(pixel.x - left) / scale, (pixel.y - top) / scale};
    }
    /// Whether a stage position lies on the stage.
    [[nodiscard]] bool onStage(base::Vec2 stage) const {
        return stage.x >= 0 && stage.y >= 0 && stage.x <= stageWidth && stage.y <= stageHeight;
    }
    /// The nearest point of the stage.
    [[nodiscard]] base::Vec2 clampToStage(base::Vec2 stage) const {
        return {std::clamp(stage.x, 0.0, stageWidth), std::clamp(stage.y, 0.0, stageHeight)};
    }
};

}  // namespace render
