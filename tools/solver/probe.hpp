// SPDX-License-Identifier: MIT
#pragma once

// One stage of the real game on its own headless session, started the way a replay starts
// it: straight to the stage's label, a tap to begin the run. A parked probe takes the box
// out of play, so what is left is the stage's world, tick by tick.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.hpp"
#include "clip/clip.hpp"
#include "content/loader.hpp"
#include "main/runner/session.hpp"
#include "platform/headless/backend.hpp"

namespace game {
class GameScreen;
}

namespace solver {

using base::Rect;
using base::Vec2;

/// The start point of the box and where the replay's tap and press land.
inline constexpr Vec2 kStartPoint{320, 700};

/// What the box meets at one tick, in stage coordinates.
struct World {
    std::optional<Rect> goal;                  ///< the goal area `linemove/hitMc`
    std::array<std::optional<Rect>, 3> stars;  ///< `app1`..`app3`'s `hitMc`
    std::vector<Rect> hazards;                 ///< `hitMc` of every armed hazard
    Rect course;                               ///< bounds of everything drawn in `lineMC`
};

/// A session on one stage, its run started. Event thread of its own; one per thread.
class Probe {
public:
    enum class Box { InPlay, Parked };

    /// Starts stage `stage` (1..40). On failure `error()` says why and nothing else works.
    Probe(const content::Content& content, int stage, Box box);
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    ~Probe();

    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    [[nodiscard]] runner::Session& session() { return *session_; }
    [[nodiscard]] platform::headless::Backend& backend() { return *backend_; }
    [[nodiscard]] game::GameScreen& screen() { return *screen_; }

    /// The box's whole rectangle and its `hitMc` rectangle, relative to its position.
    [[nodiscard]] const Rect& boxArea() const { return boxArea_; }
    [[nodiscard]] const Rect& boxHitArea() const { return boxHit_; }

    /// Runs one tick of the game.
    void tick();
    [[nodiscard]] long long ticks() const { return session_->ticks(); }

    /// The pieces as they lie now.
    [[nodiscard]] World world() const;

    /// Hides or shows the stars. The solver never counts on course under a star (a star's
    /// look inside the course changes when it is taken); with the stars hidden `onCourse`
    /// answers as the solver counts.
    void hideStars(bool hidden);
    /// The exact point-in-shape test of a stage point against `lineMC`.
    [[nodiscard]] bool onCourse(Vec2 p) const;

    /// Takes the course apart as it lies now, stars left out: every shape drawn inside
    /// `lineMC` with the inverse of its clip's stage matrix, filed by where it lies.
    /// `onPreparedCourse` then answers the same test as `onCourse` with the stars hidden,
    /// computed the same way (the same matrix products and shape tests), but only against
    /// the shapes near the point. Valid until the next tick.
    void prepareCourse();
    [[nodiscard]] bool onPreparedCourse(Vec2 p) const;

private:
    struct Piece {
        const clip::Shape* shape;
        base::Affine toLocal;
        Rect bounds;  // on the stage
    };
    [[nodiscard]] clip::Clip* starClip(int k) const;
    void gather(const clip::Clip& c, const base::Affine& m, const std::array<clip::Clip*, 3>& skip);

    std::unique_ptr<platform::headless::Backend> backend_;
    std::unique_ptr<runner::Session> session_;
    game::GameScreen* screen_ = nullptr;
    clip::Clip* course_ = nullptr;
    Rect boxArea_, boxHit_;
    std::vector<Piece> pieces_;
    std::vector<std::vector<std::uint32_t>> buckets_;  // piece indices by bucket of the stage
    int bucketsX_ = 0, bucketsY_ = 0;
    double stageW_ = 640, stageH_ = 960;
    std::optional<std::string> error_;
};

}  // namespace solver
