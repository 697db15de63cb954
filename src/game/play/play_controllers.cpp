// SPDX-License-Identifier: MIT
#include "game/controllers.hpp"
#include "game/play/cardboard_box.hpp"
#include "game/play/course_pieces.hpp"
#include "game/play/game_screen.hpp"
#include "game/play/links.hpp"
#include "game/play/press_button.hpp"
#include "game/play/star_pickup.hpp"

namespace game {

void addPlayControllers(std::map<std::string, ControllerClass>& classes) {
    classes["GameScreen"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<GameScreen>(c, ctx); },
        .requiredChildren =
            {{"dBox", 2}, {"lineMC", 2}, {"star", 1}, {"pauseBtn", 1}, {"pausew", 1}, {"level", 1}},
        .requiredLabels = {},
        .minFrames = 2,
        .checkProps =
            [](const std::map<std::string, std::string>& props) -> std::optional<std::string> {
            auto it = props.find("stage");
            auto n = it == props.end() ? std::nullopt : parseWhole(it->second);
            if (n && *n >= 1 && *n <= 40) return std::nullopt;
            return "prop 'stage' must be a whole number from 1 to 40, got '" +
                   (it == props.end() ? std::string() : it->second) + "'";
        },
    };
    classes["CardboardBox"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<CardboardBox>(c, ctx); },
        .requiredChildren = {{"hitMc", 1}, {"hitMc", 2}},
        .requiredLabels = {},
        .minFrames = 2,
    };
    classes["StarPickup"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<StarPickup>(c, ctx); },
        .requiredChildren = {{"hitMc", 1}},
        .requiredLabels = {},
        .minFrames = 2,
    };
    classes["Hazard"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<Hazard>(c, ctx); },
        .requiredChildren = {{"hitMc", 1}},
        .requiredLabels = {},
        .minFrames = 1,
        .checkProps =
            [](const std::map<std::string, std::string>& props) -> std::optional<std::string> {
            auto it = props.find("turnStep");
            if (it == props.end() || parseReal(it->second)) return std::nullopt;
            return "prop 'turnStep' must be a number of degrees, got '" + it->second + "'";
        },
    };
    classes["LineMove"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<LineMove>(c, ctx); },
        .requiredChildren = {{"app1", 1}, {"app2", 1}, {"app3", 1}, {"hitMc", 1}},
        .requiredLabels = {},
        .minFrames = 1,
    };
    classes["Course"] = {
        .make = [](clip::Clip& c, Context&) { return std::make_unique<Course>(c); },
        .requiredChildren = {{"linemove", 1}},
        .requiredLabels = {},
        .minFrames = 1,
    };
    classes["RandomVariantClip"] = {
        .make = [](clip::Clip& c,
                   Context& ctx) { return std::make_unique<RandomVariantClip>(c, ctx); },
        .requiredChildren = {{"z1", 1}, {"z2", 2}, {"z3", 3}},
        .requiredLabels = {},
        .minFrames = 3,
    };
    classes["PressButton"] = {
        .make = [](clip::Clip& c, Context&) { return std::make_unique<PressButton>(c); },
        .requiredChildren = {},
        .requiredLabels = {"off"},
        .minFrames = 2,
    };
}

}  // namespace game
