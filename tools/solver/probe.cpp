// SPDX-License-Identifier: MIT
#include "probe.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <variant>

#include "game/app/app_root.hpp"
#include "game/play/cardboard_box.hpp"
#include "game/play/course_pieces.hpp"
#include "game/play/game_screen.hpp"

namespace solver {

namespace {

Rect relativeTo(const Rect& r, Vec2 at) {
    return Rect{r.left - at.x, r.top - at.y, r.right - at.x, r.bottom - at.y};
}

}  // namespace

Probe::Probe(const content::Content& content, int stage, Box box) {
    const auto& settings = content.settings;
    backend_ = std::make_unique<platform::headless::Backend>(
        platform::headless::BackendDef{.appId = MIRUDAN_APP_ID});
    backend_->setStageSize({settings.stageWidth, settings.stageHeight});
    backend_->trace().keepLines(false);
    session_ = std::make_unique<runner::Session>(
        content.library, *backend_,
        runner::SessionDef{.frameRate = static_cast<double>(settings.frameRate),
                           .stageWidth = settings.stageWidth,
                           .stageHeight = settings.stageHeight});
    session_->start();
    const std::string label = game::AppRoot::gameLabel(stage);
    if (!session_->gotoLabel(label)) {
        error_ = "the root has no screen '" + label + "'";
        return;
    }
    // The run starts at the first release on the waiting screen.
    session_->pointerDown(kStartPoint.x, kStartPoint.y);
    session_->pointerUp(kStartPoint.x, kStartPoint.y);
    clip::Clip* screenClip = session_->scene().root()->child(label);
    screen_ = screenClip ? screenClip->controllerAs<game::GameScreen>() : nullptr;
    if (!screen_) {
        error_ = "'" + label + "' is not a game screen";
        return;
    }
    clip::Clip* boxClip = screen_->dBox.clip();
    course_ = screen_->lineMC.clip();
    if (!boxClip || !screen_->dBox.get() || !course_) {
        error_ = "'" + label + "' shows no dBox or lineMC after the tap";
        return;
    }
    clip::Clip* hit = boxClip->child("hitMc");
    if (!hit) {
        error_ = "the box has no hitMc";
        return;
    }
    const Vec2 at{boxClip->x(), boxClip->y()};
    boxArea_ = relativeTo(boxClip->worldBounds(), at);
    boxHit_ = relativeTo(hit->worldBounds(), at);
    if (box == Box::Parked) {
        // Out of play: no course test, no drag, and too far away for any contact.
        screen_->dBox.get()->Pause();
        boxClip->setPosition(-1e6, -1e6);
    }
}

Probe::~Probe() = default;

clip::Clip* Probe::starClip(int k) const {
    static const std::array<std::string, 3> kPaths = {"linemove/app1", "linemove/app2",
                                                      "linemove/app3"};
    return course_->find(kPaths[std::size_t(k)]);
}

void Probe::tick() {
    session_->advanceTicks(1);
}

World Probe::world() const {
    World w;
    if (clip::Clip* goal = course_->find("linemove/hitMc")) w.goal = goal->worldBounds();
    for (std::size_t k = 0; k < 3; ++k) {
        clip::Clip* s = starClip(int(k));
        if (!s) continue;
        if (clip::Clip* hit = s->child("hitMc")) w.stars[k] = hit->worldBounds();
    }
    // Hazards may sit anywhere under the screen; only armed ones test the box.
    std::function<void(const clip::Clip&)> visit = [&](const clip::Clip& c) {
        if (auto* h = c.controllerAs<game::Hazard>(); h && h->armed()) {
            if (clip::Clip* hit = c.child("hitMc")) w.hazards.push_back(hit->worldBounds());
        }
        for (const auto& child : c.children()) {
            if (child->alive()) visit(*child);
        }
    };
    visit(screen_->clip());
    w.course = course_->worldBounds();
    return w;
}

void Probe::hideStars(bool hidden) {
    for (int k = 0; k < 3; ++k) {
        if (clip::Clip* s = starClip(k)) s->setVisible(!hidden);
    }
}

bool Probe::onCourse(Vec2 p) const {
    return course_->hitTestPoint(p);
}

namespace {
constexpr double kBucket = 32;
}

void Probe::gather(const clip::Clip& c, const base::Affine& m,
                   const std::array<clip::Clip*, 3>& skip) {
    // As the clip runtime's own test walks the tree: invisible clips draw nothing, and a
    // clip whose matrix cannot be inverted has no shapes of its own that count.
    if (!c.visible() || !c.alive()) return;
    for (const clip::Clip* s : skip) {
        if (s == &c) return;
    }
    const bool invertible = m.determinant() != 0;
    const base::Affine inverse = invertible ? m.inverse() : base::Affine{};
    c.forEachLayer([&](const clip::Layer& layer, clip::Clip* child) {
        if (layer.isInstance()) {
            if (child) gather(*child, m * child->transform().matrix(), skip);
            return;
        }
        if (!invertible) return;
        for (const auto& shape : layer.shapes) {
            if (std::holds_alternative<clip::Text>(shape.geometry)) continue;  // never hit
            Rect b = m.apply(clip::shapeBounds(shape));
            if (b.empty()) continue;
            // A little slack: the filing must never leave out a shape that could answer.
            const double slack = 1e-3;
            pieces_.push_back(
                Piece{&shape, inverse,
                      Rect{b.left - slack, b.top - slack, b.right + slack, b.bottom + slack}});
        }
    });
}

void Probe::prepareCourse() {
    pieces_.clear();
    std::array<clip::Clip*, 3> skip{};
    for (int k = 0; k < 3; ++k) skip[std::size_t(k)] = starClip(k);
    stageW_ = session_->scene().stageWidth();
    stageH_ = session_->scene().stageHeight();
    gather(*course_, course_->worldMatrix(), skip);
    bucketsX_ = static_cast<int>(std::ceil(stageW_ / kBucket)) + 1;
    bucketsY_ = static_cast<int>(std::ceil(stageH_ / kBucket)) + 1;
    buckets_.assign(std::size_t(bucketsX_ * bucketsY_), {});
    for (std::uint32_t i = 0; i < pieces_.size(); ++i) {
        const Rect& b = pieces_[i].bounds;
        const int x0 = std::max(0, static_cast<int>(std::floor(b.left / kBucket)));
        const int y0 = std::max(0, static_cast<int>(std::floor(b.top / kBucket)));
        const int x1 = std::min(bucketsX_ - 1, static_cast<int>(std::floor(b.right / kBucket)));
        const int y1 = std::min(bucketsY_ - 1, static_cast<int>(std::floor(b.bottom / kBucket)));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) buckets_[std::size_t(y * bucketsX_ + x)].push_back(i);
        }
    }
}

bool Probe::onPreparedCourse(Vec2 p) const {
    auto hits = [&](const Piece& piece) {
        return piece.bounds.contains(p) &&
               clip::shapeContains(*piece.shape, piece.toLocal.apply(p));
    };
    const int x = static_cast<int>(std::floor(p.x / kBucket));
    const int y = static_cast<int>(std::floor(p.y / kBucket));
    if (x < 0 || y < 0 || x >= bucketsX_ || y >= bucketsY_) {
        for (const auto& piece : pieces_) {
            if (hits(piece)) return true;
        }
        return false;
    }
    for (std::uint32_t i : buckets_[std::size_t(y * bucketsX_ + x)]) {
        if (hits(pieces_[i])) return true;
    }
    return false;
}

}  // namespace solver
