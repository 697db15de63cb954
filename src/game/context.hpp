// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "clip/scene.hpp"
#include "game/ads/ad_view_layer.hpp"
#include "platform/platform.hpp"

namespace game {

/// Build settings of the game.
struct Settings {
    std::string siteHost = MIRUDAN_SITE_HOST;
    std::string appId = MIRUDAN_APP_ID;
};

/// What every controller may reach: the platform's services, the scene, the build
/// settings and the layer of open ad views. Outlives every clip. Event thread only.
struct Context {
    platform::Services& services;
    clip::Scene& scene;
    Settings settings;
    AdViewLayer adViews{};
};

}  // namespace game
