// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "clip/clip.hpp"

namespace game {

class AppRoot;

/// The named child on `owner`'s current frame. A missing one is a content fault: it is
/// reported on stderr with the clip and the child's name, and null is returned so the
/// caller skips what it would have done with it.
clip::Clip* namedChild(clip::Clip& owner, std::string_view name);

/// The controller of `clip`'s parent as `C`, or null (reported on stderr) when the parent
/// is missing or bound to another class.
template <class C>
C* parentController(clip::Clip& clip, std::string_view wanted);

/// `AppRoot` as the parent of a screen, window or dialog; null (reported) when the content
/// placed the clip somewhere else.
AppRoot* parentRoot(clip::Clip& clip);

// ---- implementation

void reportBadParent(const clip::Clip& clip, std::string_view wanted);

template <class C>
C* parentController(clip::Clip& clip, std::string_view wanted) {
    C* found = clip.parent() ? clip.parent()->template controllerAs<C>() : nullptr;
    if (!found) reportBadParent(clip, wanted);
    return found;
}

}  // namespace game
