// SPDX-License-Identifier: MIT
// The game's own content, loaded once per test program as the desktop game loads it.
#pragma once

#include <cstdlib>
#include <iostream>
#include <utility>

#include "shot.hpp"

inline const content::Content& gameContent() {
    static const content::Content content = [] {
        auto loaded = desktop::loadContent({MIRUDAN_CONTENT_DIR}, std::cerr);
        if (!loaded) std::abort();
        return std::move(*loaded);
    }();
    return content;
}
