// SPDX-License-Identifier: MIT
#include "game/play/press_button.hpp"

namespace game {

PressButton::PressButton(clip::Clip& clip) : clip::Controller(clip) {
    clip.setFrameAction(1, [&clip] { clip.stop(); });
    const int last = clip.totalFrames();
    if (last > 1) clip.setFrameAction(last, [&clip] { clip.gotoAndStop(1); });
}

void PressButton::press() {
    clip().gotoAndPlay("off");
}

}  // namespace game
