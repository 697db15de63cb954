// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/context.hpp"

namespace game {

class GameScreen;

/// A piece of a course that ends the run on contact with the box (a child of a direct
/// child of the screen). Each tick it turns by `turnStep` degrees (prop; 0, -2 or -4),
/// then tests its `hitMc` against the box's `hitMc`; it fires once. Never paused; its own
/// frames play on. Owned by its clip; event thread.
class Hazard : public clip::Controller {
public:
    Hazard(clip::Clip& clip, Context& context);

    /// Degrees per tick, positive clockwise.
    [[nodiscard]] double turnStep() const { return turnStep_; }
    /// Whether the hazard still turns and tests (it stops at its contact).
    [[nodiscard]] bool armed() const { return hitFruit_.active(); }

private:
    void hitFruit();

    GameScreen* screen_ = nullptr;
    double turnStep_ = 0;
    base::Subscription hitFruit_;
};

/// The clip `linemove` inside the course: holds the stars and the goal area `hitMc`. Each
/// tick it tests the goal area against the whole box; on contact it runs the screen's
/// `Gole` and pauses the box, once. Never paused; its own frames play on. Owned by its
/// clip; event thread.
class LineMove : public clip::Controller {
public:
    LineMove(clip::Clip& clip, Context& context);

    /// Whether the goal test still runs.
    [[nodiscard]] bool armed() const { return hitGole_.active(); }

private:
    void hitGole();

    GameScreen* screen_ = nullptr;
    base::Subscription hitGole_;
};

/// The course clip `lineMC`: plays its own frames (the course's movement) and holds
/// `linemove`. The screen stops and resumes its frames; it has no logic of its own.
class Course : public clip::Controller {
public:
    explicit Course(clip::Clip& clip) : clip::Controller(clip) {}
};

/// Art with three looks, one per frame; picks one at random at its creation.
class RandomVariantClip : public clip::Controller {
public:
    RandomVariantClip(clip::Clip& clip, Context& context);

    /// The look drawn: 0, 1 or 2 (frame num + 1).
    [[nodiscard]] int num() const { return num_; }

private:
    int num_ = 0;
};

}  // namespace game
