// SPDX-License-Identifier: MIT
#include "game/controllers.hpp"
#include "game/share/privacy_policy_button.hpp"

namespace game {

void addShareControllers(std::map<std::string, ControllerClass>& classes) {
    classes["PrivacyPolicyButton"] = {
        .make = [](clip::Clip& c,
                   Context& ctx) { return std::make_unique<PrivacyPolicyButton>(c, ctx); },
        .requiredChildren = {{"hMc", 1}},
        .requiredLabels = {"off", "on"},
        .minFrames = 2,
    };
}

}  // namespace game
