// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/context.hpp"
#include "game/parts.hpp"

namespace game {

class GameScreen;

struct StarPickupParts : PartSet {
    using PartSet::PartSet;
    /// star, `linemove`, `lineMC`, screen.
    Up<GameScreen, 3> screen{*this};
    Part<clip::Clip> hitMc{*this, "hitMc", {1}};
};

/// One of the three stars `app1`..`app3` of a course (star, `linemove`, `lineMC`, screen).
/// Each tick it tests its `hitMc` against the box's `hitMc`; the first contact counts it
/// once for the run (`sflag` and the star counter) and shows frame 2. Owned by its clip;
/// event thread.
class StarPickup : public clip::Controller, public StarPickupParts {
public:
    StarPickup(clip::Clip& clip, Context& context);

    /// Stops testing unless already taken.
    void Pause();
    /// Tests again unless already taken.
    void unPause();

    /// Whether the box has touched this star.
    [[nodiscard]] bool hit() const { return hit_; }

private:
    void create();
    void hitFruit();

    bool hit_ = false;
    base::Subscription hitFruit_;
};

}  // namespace game
