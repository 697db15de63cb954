// SPDX-License-Identifier: MIT
#include "game/app/clip_links.hpp"

#include <iostream>

#include "game/app/app_root.hpp"

namespace game {

clip::Clip* namedChild(clip::Clip& owner, std::string_view name) {
    clip::Clip* child = owner.child(name);
    if (!child) {
        std::cerr << "mirudan: clip '" << owner.path() << "' (" << owner.def().id
                  << ") has no child '" << name << "' on frame " << owner.currentFrame() << "\n";
    }
    return child;
}

void reportBadParent(const clip::Clip& clip, std::string_view wanted) {
    std::cerr << "mirudan: clip '" << clip.path() << "' (" << clip.def().id
              << ") must sit directly in a " << wanted << "\n";
}

AppRoot* parentRoot(clip::Clip& clip) {
    return parentController<AppRoot>(clip, "AppRoot");
}

}  // namespace game
