// SPDX-License-Identifier: MIT
#include "game/play/cardboard_box.hpp"

#include "clip/scene.hpp"
#include "game/play/course_pieces.hpp"
#include "game/play/game_screen.hpp"

namespace game {

CardboardBox::CardboardBox(clip::Clip& clip, Context& context)
    : clip::Controller(clip), CardboardBoxParts(clip), context_(context) {
    clip.setFrameAction(1, [this] { create(); });
}

void CardboardBox::create() {
    clip().stop();
    if (!parentObject) return;  // reported; a box outside a game screen stays inert
    mouseDown_ =
        context_.scene.onStagePress([this](const clip::PointerEvent& event) { MouseDown(event); });
    mouseUp_ = context_.scene.onStageRelease([this](const clip::PointerEvent&) { MouseUp(); });
    clip().setPosition(startPosX, startPosY);
    control_ = true;
    differenceX_ = 0;
    differenceY_ = 0;
    hitConveyer_ = clip().onTick([this] { hitConveyer(); });
}

base::Vec2 CardboardBox::finger(base::Vec2 stage) const {
    return parentObject->clip().globalToLocal(stage);
}

void CardboardBox::MouseDown(const clip::PointerEvent& event) {
    if (!moveMouse_) moveMouse_ = clip().onTick([this] { moveMouse(); });
    const base::Vec2 f = finger(event.stage);
    differenceX_ = clip().x() - f.x;
    differenceY_ = clip().y() - f.y;
}

void CardboardBox::MouseUp() {
    moveMouse_.reset();
}

void CardboardBox::moveMouse() {
    const base::Vec2 f = finger(context_.scene.pointer());
    const double width = context_.scene.stageWidth();
    const double height = context_.scene.stageHeight();
    double x = f.x + differenceX_;
    if (x < 0) x = 0;
    if (x > width) x = width;
    double y = f.y + differenceY_;
    if (y < 0) y = 0;
    if (y > height) y = height;
    clip().setPosition(x, y);
}

void CardboardBox::hitConveyer() {
    clip::Clip* course = parentObject->lineMC.clip();
    // The reference point in stage space: the box's position through the screen's placement.
    const base::Vec2 own{clip().x(), clip().y()};
    const base::Vec2 point = parentObject->clip().worldMatrix().apply(own);
    if (course && course->hitTestPoint(point)) return;
    parentObject->TimeUp();
    parentObject->pauseControl();
    clip().gotoAndStop(2);
}

void CardboardBox::Pause() {
    control_ = mouseDown_.active();
    hitConveyer_.reset();
    moveMouse_.reset();
    mouseDown_.reset();
    mouseUp_.reset();
}

void CardboardBox::unPause() {
    if (!control_ || !parentObject) return;
    // Already live: nothing changes.
    if (!hitConveyer_) hitConveyer_ = clip().onTick([this] { hitConveyer(); });
    if (!mouseDown_) {
        mouseDown_ = context_.scene.onStagePress(
            [this](const clip::PointerEvent& event) { MouseDown(event); });
    }
    if (!mouseUp_) {
        mouseUp_ = context_.scene.onStageRelease([this](const clip::PointerEvent&) { MouseUp(); });
    }
}

}  // namespace game
