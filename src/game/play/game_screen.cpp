// SPDX-License-Identifier: MIT
#include "game/play/game_screen.hpp"

#include <iostream>

#include "clip/scene.hpp"
#include "game/app/app_root.hpp"
#include "game/audio/sounds.hpp"
#include "game/play/cardboard_box.hpp"
#include "game/play/links.hpp"
#include "game/play/star_pickup.hpp"

namespace game {

namespace {

constexpr const char* kBgm = "Bgm";
constexpr double kBgmOffsetMs = 0;
constexpr int kBgmLoops = 10;
constexpr double kEndDelayMs = 1000;

unsigned bit(PauseHold hold) {
    return static_cast<unsigned>(hold);
}

}  // namespace

std::string stageText(int stage) {
    if (stage == 1) return "\xEF\xBC\x91";  // U+FF11 FULLWIDTH DIGIT ONE
    return std::to_string(stage);
}

GameScreen::GameScreen(clip::Clip& clip, Context& context)
    : clip::Controller(clip), context_(context) {
    auto n = intProp(clip, "stage");
    if (n && *n >= 1 && *n <= 40) {
        stage_ = *n;
    } else {
        reportContentError(clip, "prop 'stage' must be a whole number from 1 to 40, got '" +
                                     clip.prop("stage").value_or("") + "'");
    }
    clip.setFrameAction(1, [this] { enterWaiting(); });
    clip.setFrameAction(2, [this] { startRun(); });
}

GameScreen::~GameScreen() {
    // The end step stops the music before it leaves; this covers any other way out.
    if (bgmComplete_) context_.services.audio.stop(bgm_channel_);
}

clip::Clip* GameScreen::dBox() const {
    return clip().child("dBox");
}
clip::Clip* GameScreen::lineMC() const {
    return clip().child("lineMC");
}
clip::Clip* GameScreen::star() const {
    return clip().child("star");
}
clip::Clip* GameScreen::pauseBtn() const {
    return clip().child("pauseBtn");
}
clip::Clip* GameScreen::pausew() const {
    return clip().child("pausew");
}

CardboardBox* GameScreen::box() const {
    auto* b = dBox();
    return b ? b->controllerAs<CardboardBox>() : nullptr;
}

bool GameScreen::contactTouchesBox(const clip::Clip& piece) const {
    auto* own = piece.child("hitMc");
    auto* box = dBox();
    auto* boxHit = box ? box->child("hitMc") : nullptr;
    return own && boxHit && own->touches(*boxHit);
}

clip::Clip* GameScreen::starClip(int index) const {
    auto* course = lineMC();
    auto* move = course ? course->child("linemove") : nullptr;
    return move ? move->child("app" + std::to_string(index)) : nullptr;
}

// ---- waiting

void GameScreen::enterWaiting() {
    clip().stop();
    for (const char* name : {"star", "pauseBtn", "pausew"}) (void)requireChild(clip(), name);
    // The counter shows no star taken and does not play by itself.
    if (auto* s = star()) s->gotoAndStop(1);
    // Only a release whose press came after this screen was made starts the run: the
    // release of the click that led here is handled in the same event as that click.
    waitPress_ = context_.scene.onStagePress(
        [this](const clip::PointerEvent&) { pressedWhileWaiting_ = true; });
    mouseUp_ = context_.scene.onStageRelease([this](const clip::PointerEvent&) { MouseUp(); });
}

void GameScreen::MouseUp() {
    if (!pressedWhileWaiting_) return;
    mouseUp_.reset();
    waitPress_.reset();
    clip().gotoAndStop(2);
}

// ---- the run

void GameScreen::startRun() {
    clip().stop();
    // Content that would leave a piece inert is named once, here.
    auto* course = requireChild(clip(), "lineMC");
    (void)requireChild(clip(), "dBox");
    if (auto* move = course ? requireChild(*course, "linemove") : nullptr) {
        for (const char* name : {"app1", "app2", "app3"}) (void)requireChild(*move, name);
    }

    deactivate_ = context_.services.events.deactivate.add([this] { onDeactivate(); });
    activate_ = context_.services.events.activate.add([this] { onActivate(); });
    so_ = SaveRecord::open(context_);
    parentObject_ = clip().parent() ? clip().parent()->controllerAs<AppRoot>() : nullptr;
    if (!parentObject_) reportContentError(clip(), "expects AppRoot as its parent");
    sflag = 0;
    if (auto* btn = pauseBtn()) {
        pauseClick_ = btn->onClick([this](const clip::PointerEvent&) { pauseBtnClick(); });
    }
    playBgm();
}

void GameScreen::playBgm() {
    const platform::PlaybackId id = context_.services.audio.play(kBgm, kBgmOffsetMs, kBgmLoops);
    bgm_channel_ = id;
    bgmComplete_ =
        context_.services.events.playbackComplete.add([this, id](platform::PlaybackId done) {
            if (done == id) rePlayBGM();
        });
}

void GameScreen::rePlayBGM() {
    playBgm();
}

void GameScreen::stopBgm() {
    bgmComplete_.reset();
    context_.services.audio.stop(bgm_channel_);
}

void GameScreen::pauseBtnClick() {
    // The window's art may leave the button reachable: a second click must not pause
    // the box a second time (it would stay inert) nor reopen the window.
    if (held(PauseHold::Window)) return;
    if (auto* btn = pauseBtn()) btn->gotoAndPlay("off");
    playClickSound(context_);
    holdPause(PauseHold::Window);
    if (auto* window = pausew()) window->gotoAndPlay(2);
}

void GameScreen::onDeactivate() {
    holdPause(PauseHold::Background);
}
void GameScreen::onActivate() {
    releasePause(PauseHold::Background);
}

// ---- pausing

void GameScreen::pauseControl() {
    if (auto* b = box()) b->Pause();
    for (int i = 1; i <= 3; ++i) {
        if (auto* s = starClip(i); s && s->controllerAs<StarPickup>()) {
            s->controllerAs<StarPickup>()->Pause();
        }
    }
    Pause();
}

void GameScreen::unPauseAll() {
    if (auto* b = box()) b->unPause();
    for (int i = 1; i <= 3; ++i) {
        if (auto* s = starClip(i); s && s->controllerAs<StarPickup>()) {
            s->controllerAs<StarPickup>()->unPause();
        }
    }
    unPause();
}

void GameScreen::unPauseControl() {
    releasePause(PauseHold::Window);
}

void GameScreen::holdPause(PauseHold hold) {
    const bool first = holds_ == 0;
    holds_ |= bit(hold);
    if (first) pauseControl();
}

void GameScreen::releasePause(PauseHold hold) {
    if (!held(hold)) return;
    holds_ &= ~bit(hold);
    if (holds_ == 0) unPauseAll();
}

bool GameScreen::held(PauseHold hold) const {
    return (holds_ & bit(hold)) != 0;
}

void GameScreen::Pause() {
    stopBgm();
    if (auto* course = lineMC()) course->stop();
}

void GameScreen::unPause() {
    // One music loop at most: a loop still running is left alone.
    if (!bgmComplete_) playBgm();
    if (auto* course = lineMC()) course->play();
}

// ---- the end of a run

void GameScreen::disablePauseButton() {
    pauseClick_.reset();
    if (auto* btn = pauseBtn()) btn->setEnabled(false);
}

void GameScreen::dropLifecycleHandlers() {
    deactivate_.reset();
    activate_.reset();
    // No activation can give this hold back any more.
    holds_ &= ~bit(PauseHold::Background);
}

void GameScreen::TimeUp() {
    disablePauseButton();
    dropLifecycleHandlers();
    stopBgm();
    playScream(context_);
    startEndStep("failed");
}

void GameScreen::Gole() {
    jinSound(context_);
    if (parentObject_) {
        parentObject_->result_score = sflag;
        parentObject_->result_stage = stageText(stage_);
    }
    if (so_) so_->recordStageClear(stage_, sflag);
    dropLifecycleHandlers();
    stopBgm();
    disablePauseButton();
    startEndStep("result");
}

void GameScreen::startEndStep(std::string label) {
    auto step = std::make_unique<EndStep>();
    step->label = std::move(label);
    step->timer = std::make_unique<clip::Timer>(context_.scene, kEndDelayMs, 1);
    EndStep* raw = step.get();
    step->fired = step->timer->onTimer([this, raw] { timerEnd(raw); });
    step->timer->start();
    endSteps_.push_back(std::move(step));
}

void GameScreen::timerEnd(EndStep* step) {
    // The timers go with this controller; this covers the rest of the event in which the
    // screen was left.
    if (!clip().alive()) return;
    const std::string label = step->label;
    pauseControl();
    step->fired.reset();
    if (!parentObject_) return;
    parentObject_->flag = stage_;
    parentObject_->gotoLabel(label);  // the last step: this screen is gone now
}

}  // namespace game
