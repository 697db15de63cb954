// SPDX-License-Identifier: MIT
#pragma once

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/context.hpp"
#include "game/parts.hpp"

namespace game {

class GameScreen;
class LineMove;
class StarPickup;

struct HazardParts : PartSet {
    using PartSet::PartSet;
    /// The hazard, a piece of the course, the screen.
    Up<GameScreen, 2> screen{*this};
    Part<clip::Clip> hitMc{*this, "hitMc", {1}};
};

/// A piece of a course that ends the run on contact with the box (a child of a direct
/// child of the screen). Each tick it turns by `turnStep` degrees (prop; 0, -2 or -4),
/// then tests its `hitMc` against the box's `hitMc`; it fires once. Never paused; its own
/// frames play on. Owned by its clip; event thread.
class Hazard : public clip::Controller, public HazardParts {
public:
    Hazard(clip::Clip& clip, Context& context);

    /// Degrees per tick, positive clockwise.
    [[nodiscard]] double turnStep() const { return turnStep_; }
    /// Whether the hazard still turns and tests (it stops at its contact).
    [[nodiscard]] bool armed() const { return hitFruit_.active(); }

private:
    void hitFruit();

    double turnStep_ = 0;
    base::Subscription hitFruit_;
};

struct LineMoveParts : PartSet {
    using PartSet::PartSet;
    /// `linemove`, `lineMC`, the screen.
    Up<GameScreen, 2> screen{*this};
    /// The goal area.
    Part<clip::Clip> hitMc{*this, "hitMc", {1}};
    Part<StarPickup> app1{*this, "app1", {1}};
    Part<StarPickup> app2{*this, "app2", {1}};
    Part<StarPickup> app3{*this, "app3", {1}};
};

/// The clip `linemove` inside the course: holds the stars and the goal area `hitMc`. Each
/// tick it tests the goal area against the whole box; on contact it runs the screen's
/// `Gole` and pauses the box, once. Never paused; its own frames play on. Owned by its
/// clip; event thread.
class LineMove : public clip::Controller, public LineMoveParts {
public:
    LineMove(clip::Clip& clip, Context& context);

    /// Whether the goal test still runs.
    [[nodiscard]] bool armed() const { return hitGole_.active(); }

private:
    void hitGole();

    base::Subscription hitGole_;
};

/// The course clip `lineMC`: plays its own frames (the course's movement) and holds
/// `linemove`. The screen stops and resumes its frames; it has no logic of its own.
struct CourseParts : PartSet {
    using PartSet::PartSet;
    Part<LineMove> linemove{*this, "linemove", {1}};
};
class Course : public clip::Controller, public CourseParts {
public:
    explicit Course(clip::Clip& clip) : clip::Controller(clip), CourseParts(clip) {}
};

struct RandomVariantClipParts : PartSet {
    using PartSet::PartSet;
    Part<clip::Clip> z1{*this, "z1", {1}};
    Part<clip::Clip> z2{*this, "z2", {2}};
    Part<clip::Clip> z3{*this, "z3", {3}};
};

/// Art with three looks, one per frame; picks one at random at its creation.
class RandomVariantClip : public clip::Controller, public RandomVariantClipParts {
public:
    RandomVariantClip(clip::Clip& clip, Context& context);

    /// The look drawn: 0, 1 or 2 (frame num + 1).
    [[nodiscard]] int num() const { return num_; }

private:
    int num_ = 0;
};

}  // namespace game
