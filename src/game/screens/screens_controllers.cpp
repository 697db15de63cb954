// SPDX-License-Identifier: MIT
#include <string>

#include "game/controllers.hpp"
#include "game/parts.hpp"
#include "game/play/pause_window.hpp"
#include "game/rules.hpp"
#include "game/screens/failed_screen.hpp"
#include "game/screens/result_screen.hpp"
#include "game/screens/stage_select_page.hpp"
#include "game/screens/title_screen.hpp"

namespace game {

void addScreenControllers(std::map<std::string, ControllerClass>& classes) {
    classes["TitleScreen"] = classOf<TitleScreen, TitleScreenParts>({.minFrames = 2});
    classes["StageSelectPage"] = classOf<StageSelectPage, StageSelectPageParts>({
        .minFrames = 1,
        // Which page-turn button a page needs follows from its first stage.
        .childrenOf =
            [](const clip::ClipDef& def) {
                std::optional<std::string> first;
                if (auto it = def.props.find("firstStage"); it != def.props.end())
                    first = it->second;
                return std::vector<std::pair<std::string, int>>{
                    {firstStageOf(first) == kFirstPageStart ? "rightBtn" : "leftBtn", 1}};
            },
        .checkProps =
            [](const std::map<std::string, std::string>& props) -> std::optional<std::string> {
            auto it = props.find("firstStage");
            auto n = it == props.end() ? std::nullopt : parseWhole(it->second);
            if (n && (*n == kFirstPageStart || *n == kSecondPageStart)) return std::nullopt;
            return "prop 'firstStage' must be " + std::to_string(kFirstPageStart) + " or " +
                   std::to_string(kSecondPageStart) + ", got '" +
                   (it == props.end() ? std::string() : it->second) + "'";
        },
    });
    classes["ResultScreen"] = classOf<ResultScreen, ResultScreenParts>();
    classes["FailedScreen"] = classOf<FailedScreen, FailedScreenParts>({.minFrames = 3});
    // The pause window belongs to the game screen but is built with the other windows.
    classes["PauseWindow"] = classOf<PauseWindow, PauseWindowParts>({.minFrames = 2});
}

}  // namespace game
