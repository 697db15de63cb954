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

/// A window's place on the screen: its inside (what it draws on) and the window manager's
/// frame around it.
struct WindowFrame {
    int left = 0, top = 0, right = 0, bottom = 0;
};
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;  // the inside, in screen points
};

/// The largest window with the stage's aspect whose frame and inside together fit the usable
/// area (x, y, width, height), centred in it; never smaller than `minWidth` x `minHeight`.
inline WindowPlace fitWindow(double stageWidth, double stageHeight, int usableX, int usableY,
                             int usableW, int usableH, WindowFrame frame, int minWidth = 160,
                             int minHeight = 240) {
    int roomW = usableW - frame.left - frame.right, roomH = usableH - frame.top - frame.bottom;
    WindowPlace place;
    place.height = roomH;
    place.width = static_cast<int>(roomH * stageWidth / stageHeight);
    if (place.width > roomW) {
        place.width = roomW;
        place.height = static_cast<int>(roomW * stageHeight / stageWidth);
    }
    place.width = std::max(place.width, minWidth);
    place.height = std::max(place.height, minHeight);
    int outerW = place.width + frame.left + frame.right;
    int outerH = place.height + frame.top + frame.bottom;
    place.x = usableX + std::max(0, (usableW - outerW) / 2) + frame.left;
    place.y = usableY + std::max(0, (usableH - outerH) / 2) + frame.top;
    return place;
}

}  // namespace render
