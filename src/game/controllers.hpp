// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clip/clip.hpp"
#include "game/context.hpp"

namespace game {

/// How to make one controller class, and what its clip must hold.
struct ControllerClass {
    std::function<std::unique_ptr<clip::Controller>(clip::Clip&, Context&)> make;
    /// Named children the controller needs, each with the frame on which it must be
    /// placed ("pauseBtn" on frame 2, ...). Checked when content loads.
    std::vector<std::pair<std::string, int>> requiredChildren;
    /// Frame labels the controller needs ("off", "on", ...).
    std::vector<std::string> requiredLabels;
    /// The least number of frames the clip must have.
    int minFrames = 1;
    /// Further required children that follow from the definition's own props (a stage
    /// select page's twenty buttons follow from its first stage); may be empty.
    std::function<std::vector<std::pair<std::string, int>>(const clip::ClipDef&)> childrenOf =
        nullptr;
    /// What is wrong with one instance's controller parameters (its layer's props over
    /// its definition's), or nullopt when they are sound; may be empty.
    std::function<std::optional<std::string>(const std::map<std::string, std::string>&)>
        checkProps = nullptr;
};

/// Every controller class of the game by name ("GameScreen", "CardboardBox", ...).
const std::map<std::string, ControllerClass>& controllerClasses();

/// Problems of a content library against the controllers' needs, one line each
/// ("clip 'game1' (GameScreen): no child 'pauseBtn' on frame 2"); empty when sound.
std::vector<std::string> checkControllers(const clip::Library& library);

}  // namespace game
