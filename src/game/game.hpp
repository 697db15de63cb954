// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "clip/clip_def.hpp"
#include "clip/scene.hpp"
#include "game/context.hpp"
#include "platform/platform.hpp"

namespace game {

class AppRoot;

/// The whole game on one set of platform services: the scene with its root clip
/// and the controllers bound to content. Event thread only.
class Game {
public:
    /// `library` must outlive the game. The root clip is created by start().
    Game(const clip::Library& library, platform::Services& services, Settings settings = {});
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    ~Game();

    /// Creates the root clip ("AppRoot") and enters its first frame (the boot clip).
    void start();

    [[nodiscard]] clip::Scene& scene() { return *scene_; }
    [[nodiscard]] Context& context() { return *context_; }
    /// The root's controller; null before start().
    [[nodiscard]] AppRoot* root() const;

private:
    std::unique_ptr<clip::Scene> scene_;
    std::unique_ptr<Context> context_;
};

}  // namespace game
