// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "clip/scene.hpp"
#include "game/ads/ad_view_layer.hpp"
#include "platform/platform.hpp"

namespace game {

/// Build settings of the game.
struct Settings {
    /// The maker's site: share messages, the store and privacy pages, and the ads.
    std::string siteHost = MIRUDAN_SITE_HOST;
    std::string appId = MIRUDAN_APP_ID;
    /// Where the ad pages load from when that is not the site itself (the desktop's own
    /// copy on loopback); empty: the site.
    std::string adHost;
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
