// SPDX-License-Identifier: MIT
#pragma once

#include "clip/clip.hpp"

namespace game {

/// A button clip with a press animation. Frame 1 carries the label "off" and is the
/// button at rest: the button stops there at creation. Playing it from "off" runs the
/// animation once; its last frame goes back to frame 1 and stops. The button reacts to
/// nothing by itself: its owner registers the click and plays it from "off" (the press
/// convention). Owned by its clip; event thread.
class PressButton : public clip::Controller {
public:
    explicit PressButton(clip::Clip& clip);

    /// Plays the press animation from "off" (the first step of a button's click).
    void press();
};

}  // namespace game
