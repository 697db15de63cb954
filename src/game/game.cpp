// SPDX-License-Identifier: MIT
#include "game/game.hpp"

#include "game/app/app_root.hpp"
#include "game/controllers.hpp"
#include "game/rules.hpp"

namespace game {

Game::Game(const clip::Library& library, platform::Services& services, Settings settings) {
    // The factory needs the context and the context needs the scene: bind late.
    auto factory = [this](clip::Clip& clip) -> std::unique_ptr<clip::Controller> {
        const auto& name = clip.def().controller;
        if (name.empty()) return nullptr;
        const auto& classes = controllerClasses();
        auto it = classes.find(name);
        if (it == classes.end()) {
            clip.scene().reportProblem(clip, "unknown controller class '" + name + "'");
            return nullptr;
        }
        return it->second.make(clip, *context_);
    };
    auto size = services.device.stageSize();
    scene_ = std::make_unique<clip::Scene>(library, factory, size.width > 0 ? size.width : 640,
                                           size.height > 0 ? size.height : 960);
    context_ = std::make_unique<Context>(Context{services, *scene_, std::move(settings)});
}

Game::~Game() {
    // Clips go before the context: controllers that close their ad views on the way out
    // still reach the services through it.
    scene_.reset();
}

void Game::start() {
    scene_->createRoot(kRootClip);
}

AppRoot* Game::root() const {
    auto* r = scene_->root();
    return r ? r->controllerAs<AppRoot>() : nullptr;
}

}  // namespace game
