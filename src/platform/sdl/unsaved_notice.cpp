// SPDX-License-Identifier: MIT
#include "unsaved_notice.hpp"

namespace render {

// Appends a translucent dark strip and two centred lines of text, laid out in stage units, to the
// draw list.
void addUnsavedNotice(DrawListBuilder& builder, const Affine& stageToPixels, DrawList& out) {
    clip::Shape strip{clip::RoundRect{110, 24, 420, 92, 14},
                      clip::Paint{.fill = clip::Color{32, 32, 32, 220}}};
    clip::Shape line1{
        clip::Text{kUnsavedNoticeLines[0], 28, {320, 66}, clip::TextAlign::Center, true},
        clip::Paint{.fill = clip::Color{255, 255, 255, 255}}};
    clip::Shape line2{
        clip::Text{kUnsavedNoticeLines[1], 20, {320, 100}, clip::TextAlign::Center, false},
        clip::Paint{.fill = clip::Color{220, 220, 220, 255}}};
    // The strip goes in first, so both lines of text come after it in the list.
    for (const auto* shape : {&strip, &line1, &line2})
        builder.addShape(*shape, stageToPixels, 1.0, out);
}

}  // namespace render
