// SPDX-License-Identifier: MIT
#include "game/controllers.hpp"
#include "game/parts.hpp"
#include "game/play/cardboard_box.hpp"
#include "game/play/course_pieces.hpp"
#include "game/play/game_screen.hpp"
#include "game/play/press_button.hpp"
#include "game/play/star_pickup.hpp"
#include "game/rules.hpp"

namespace game {

void addPlayControllers(std::map<std::string, ControllerClass>& classes) {
    classes["GameScreen"] = classOf<GameScreen, GameScreenParts>({
        .minFrames = 2,
        .checkProps =
            [](const std::map<std::string, std::string>& props) -> std::optional<std::string> {
            auto it = props.find("stage");
            auto n = it == props.end() ? std::nullopt : parseWhole(it->second);
            if (n && isStage(*n)) return std::nullopt;
            return "prop 'stage' must be a whole number from 1 to " + std::to_string(kStageCount) +
                   ", got '" + (it == props.end() ? std::string() : it->second) + "'";
        },
    });
    classes["CardboardBox"] = classOf<CardboardBox, CardboardBoxParts>({.minFrames = 2});
    classes["StarPickup"] = classOf<StarPickup, StarPickupParts>({.minFrames = 2});
    classes["Hazard"] = classOf<Hazard, HazardParts>({
        .minFrames = 1,
        .checkProps =
            [](const std::map<std::string, std::string>& props) -> std::optional<std::string> {
            auto it = props.find("turnStep");
            if (it == props.end() || parseReal(it->second)) return std::nullopt;
            return "prop 'turnStep' must be a number of degrees, got '" + it->second + "'";
        },
    });
    classes["LineMove"] = classOf<LineMove, LineMoveParts>();
    classes["Course"] = classOf<Course, CourseParts>();
    classes["RandomVariantClip"] =
        classOf<RandomVariantClip, RandomVariantClipParts>({.minFrames = 3});
    classes["PressButton"] = classOf<PressButton>({.requiredLabels = {"off"}, .minFrames = 2});
}

}  // namespace game
