// SPDX-License-Identifier: MIT
#include <charconv>
#include <iostream>
#include <string>

#include "game/controllers.hpp"
#include "game/play/pause_window.hpp"
#include "game/screens/failed_screen.hpp"
#include "game/screens/result_screen.hpp"
#include "game/screens/stage_select_page.hpp"
#include "game/screens/title_screen.hpp"

namespace game {

namespace {

// The page's first stage from its prop: 1 or 21. Anything else is a content fault,
// reported, and the page falls back to page 1.
int firstStageOf(const clip::Clip& c) {
    auto text = c.prop("firstStage");
    int value = 0;
    if (text) {
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (ec != std::errc() || end != text->data() + text->size()) value = 0;
    }
    if (value != 1 && value != 21) {
        std::cerr << "mirudan: clip '" << c.def().id
                  << "' (StageSelectPage): prop 'firstStage' must be 1 or 21, got '"
                  << text.value_or("") << "'; showing stages 1 to 20\n";
        return 1;
    }
    return value;
}

std::vector<std::pair<std::string, int>> stagePageChildren(int first) {
    std::vector<std::pair<std::string, int>> children;
    for (int n = first; n < first + StageSelectPage::kStagesPerPage; ++n) {
        children.emplace_back("stage" + std::to_string(n), 1);
    }
    children.emplace_back("titleBtn", 1);
    children.emplace_back(first == 1 ? "rightBtn" : "leftBtn", 1);
    return children;
}

}  // namespace

void addScreenControllers(std::map<std::string, ControllerClass>& classes) {
    classes["TitleScreen"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<TitleScreen>(c, ctx); },
        .requiredChildren = {{"startBtn", 2},
                             {"twittBtn", 2},
                             {"lineBtn", 2},
                             {"web_btn1", 2},
                             {"myuBtn", 2},
                             {"pBtn", 2}},
        .requiredLabels = {},
        .minFrames = 2,
    };
    // Which twenty stage buttons a page needs follows from its definition's first stage.
    classes["StageSelectPage"] = {
        .make =
            [](clip::Clip& c, Context& ctx) {
                return std::make_unique<StageSelectPage>(c, ctx, firstStageOf(c));
            },
        .requiredChildren = {},
        .requiredLabels = {},
        .minFrames = 1,
        .childrenOf =
            [](const clip::ClipDef& def) {
                auto it = def.props.find("firstStage");
                return stagePageChildren(it != def.props.end() && it->second == "21" ? 21 : 1);
            },
    };
    classes["ResultScreen"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<ResultScreen>(c, ctx); },
        .requiredChildren = {{"star", 1},
                             {"nextBtn", 1},
                             {"retryBtn", 1},
                             {"menuBtn", 1},
                             {"twittBtn", 1},
                             {"lineBtn", 1}},
        .requiredLabels = {},
        .minFrames = 1,
    };
    classes["FailedScreen"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<FailedScreen>(c, ctx); },
        .requiredChildren = {{"menuBtn", 2}, {"retryBtn", 2}, {"cmwind2_btn", 3}},
        .requiredLabels = {},
        .minFrames = 3,
    };
    // The pause window belongs to the game screen but is built with the other windows.
    classes["PauseWindow"] = {
        .make = [](clip::Clip& c, Context& ctx) { return std::make_unique<PauseWindow>(c, ctx); },
        .requiredChildren = {{"can_btn1", 2}},
        .requiredLabels = {},
        .minFrames = 2,
    };
}

}  // namespace game
