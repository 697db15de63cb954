// SPDX-License-Identifier: MIT
#pragma once

// The notice both games show once per launch, for a few seconds, when the player's
// progress is not reaching storage: a dark strip at the top of the stage with two lines.

#include "draw_list.hpp"

namespace render {

/// How long the notice stays, in milliseconds.
inline constexpr double kUnsavedNoticeMs = 6000;

/// Its two lines.
inline constexpr const char* kUnsavedNoticeLines[] = {"きろくを ほぞんできません",
                                                      "Progress cannot be saved"};

/// Appends the notice; `stageToPixels` maps stage units to the target's pixels.
void addUnsavedNotice(DrawListBuilder& builder, const Affine& stageToPixels, DrawList& out);

}  // namespace render
