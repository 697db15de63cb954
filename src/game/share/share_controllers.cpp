// SPDX-License-Identifier: MIT
#include "game/controllers.hpp"
#include "game/share/privacy_policy_button.hpp"

namespace game {

void addShareControllers(std::map<std::string, ControllerClass>& classes) {
    classes["PrivacyPolicyButton"] = classOf<PrivacyPolicyButton, PrivacyPolicyButtonParts>({
        .requiredLabels = {"off", "on"},
        .minFrames = 2,
    });
}

}  // namespace game
