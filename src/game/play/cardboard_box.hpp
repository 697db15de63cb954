// SPDX-License-Identifier: MIT
#pragma once

#include "base/geometry.hpp"
#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/context.hpp"
#include "game/parts.hpp"

namespace game {

class GameScreen;

struct CardboardBoxParts : PartSet {
    using PartSet::PartSet;
    Up<GameScreen, 1> parentObject{*this};
    /// The contact area that stars and hazards test against.
    Part<clip::Clip> hitMc{*this, "hitMc", {1, 2}};
};

/// The player's box, the game screen's `dBox`. A press anywhere starts a drag that keeps
/// the box's offset from the finger; each tick the box follows the finger within the stage
/// (bounds included) and tests that its position lies on the course `lineMC`. Leaving the
/// course fails the run, pauses it and shows frame 2. Owned by its clip; event thread.
class CardboardBox : public clip::Controller, public CardboardBoxParts {
public:
    CardboardBox(clip::Clip& clip, Context& context);

    static constexpr int startPosX = 320;
    static constexpr int startPosY = 700;

    /// Stops being live and records in `control` whether it was live.
    void Pause();
    /// Becomes live again when `control` is true; otherwise stays inert.
    void unPause();

    /// Whether the box was live when it was last paused.
    [[nodiscard]] bool control() const { return control_; }
    /// Whether the course test and the stage press and release handlers are registered.
    [[nodiscard]] bool live() const { return mouseDown_.active(); }
    /// Whether the follow step runs on each tick (the finger is down).
    [[nodiscard]] bool dragging() const { return moveMouse_.active(); }

private:
    void create();
    void MouseDown(const clip::PointerEvent& event);
    void MouseUp();
    void moveMouse();
    void hitConveyer();
    [[nodiscard]] base::Vec2 finger(base::Vec2 stage) const;

    Context& context_;
    double differenceX_ = 0;
    double differenceY_ = 0;
    bool control_ = true;

    base::Subscription mouseDown_;
    base::Subscription mouseUp_;
    base::Subscription hitConveyer_;
    base::Subscription moveMouse_;
};

}  // namespace game
