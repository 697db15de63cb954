// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "clip/clip.hpp"
#include "clip/parts.hpp"
#include "game/context.hpp"

namespace game {

/// How to make one controller class, and what its clip must be and hold.
struct ControllerClass {
    std::function<std::unique_ptr<clip::Controller>(clip::Clip&, Context&)> make;
    /// The class, as its controllers are tagged and parts ask for it.
    clip::TypeTag type = nullptr;
    /// The parts the class declares: its parts made without a clip. The content check
    /// proves each against every definition of the class and every place it is put.
    std::vector<clip::PartDecl> parts;
    /// Frame labels the controller needs ("off", "on", ...).
    std::vector<std::string> requiredLabels;
    /// The least number of frames the clip must have.
    int minFrames = 1;
    /// Further required children that follow from the definition's own props (the page
    /// turn button of a stage select page follows from its first stage); may be empty.
    std::function<std::vector<std::pair<std::string, int>>(const clip::ClipDef&)> childrenOf =
        nullptr;
    /// What is wrong with one instance's controller parameters (its layer's props over
    /// its definition's), or nullopt when they are sound; may be empty.
    std::function<std::optional<std::string>(const std::map<std::string, std::string>&)>
        checkProps = nullptr;
};

/// The class C with the parts Parts (a clip::PartSet of C's parts; C derives from it).
/// `rest` gives the labels, frames and checks; its make, type and parts are filled here.
template <class C, class Parts = clip::PartSet>
[[nodiscard]] ControllerClass classOf(ControllerClass rest = {}) {
    rest.make = [](clip::Clip& c, Context& ctx) -> std::unique_ptr<clip::Controller> {
        if constexpr (std::is_constructible_v<C, clip::Clip&, Context&>) {
            return clip::makeController<C>(c, ctx);
        } else {
            return clip::makeController<C>(c);
        }
    };
    rest.type = clip::typeTag<C>();
    Parts declared;
    rest.parts = declared.partDecls();
    return rest;
}

/// Every controller class of the game by name ("GameScreen", "CardboardBox", ...).
const std::map<std::string, ControllerClass>& controllerClasses();

/// Problems of a content library against the controllers' needs, each at the definition
/// and layer it is about: unknown classes, missing frames and labels, missing children and
/// children of another controller, pieces whose fixed parent links do not reach the owner
/// their class needs, and bad controller parameters. Empty when sound.
std::vector<clip::DefProblem> checkControllers(const clip::Library& library);

}  // namespace game
