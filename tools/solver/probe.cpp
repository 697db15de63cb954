// SPDX-License-Identifier: MIT
#include "probe.hpp"

#include <functional>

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
    clip::Clip* boxClip = screen_->dBox();
    course_ = screen_->lineMC();
    if (!boxClip || !screen_->box() || !course_) {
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
        screen_->box()->Pause();
        boxClip->setPosition(-1e6, -1e6);
    }
}

Probe::~Probe() = default;

clip::Clip* Probe::starClip(int k) const {
    static const std::array<std::string, 3> kPaths = {"linemove/app1", "linemove/app2",
                                                      "linemove/app3"};
    return course_->find(kPaths[std::size_t(k)]);
}

void Probe::tick() { session_->advanceTicks(1); }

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

bool Probe::onCourse(Vec2 p) const { return course_->hitTestPoint(p); }

}  // namespace solver
