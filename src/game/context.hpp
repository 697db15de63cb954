// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "clip/scene.hpp"
#include "platform/platform.hpp"

namespace game {

/// Build settings of the game.
struct Settings {
    std::string siteHost = MIRUDAN_SITE_HOST;
    std::string appId = MIRUDAN_APP_ID;
};

/// What every controller may reach: the platform's services, the scene and the
/// build settings. Outlives every clip. Event thread only.
struct Context {
    platform::Services& services;
    clip::Scene& scene;
    Settings settings;
};

}  // namespace game
