// SPDX-License-Identifier: MIT
#include "game/play/game_screen.hpp"

#include "clip/scene.hpp"
#include "game/app/app_root.hpp"
#include "game/audio/press_convention.hpp"
#include "game/audio/sounds.hpp"
#include "game/play/cardboard_box.hpp"
#include "game/play/course_pieces.hpp"
#include "game/play/pause_window.hpp"
#include "game/play/star_pickup.hpp"
#include "game/rules.hpp"

namespace game {

namespace {

constexpr const char* kBgm = "Bgm";
constexpr double kBgmOffsetMs = 0;
constexpr int kBgmLoops = 10;

unsigned bit(PauseHold hold) {
    return static_cast<unsigned>(hold);
}

}  // namespace

std::string stageText(int stage) {
    if (stage == 1) return "\xEF\xBC\x91";  // U+FF11 FULLWIDTH DIGIT ONE
    return std::to_string(stage);
}

GameScreen::GameScreen(clip::Clip& clip, Context& context)
    : clip::Controller(clip), GameScreenParts(clip), context_(context) {
    auto n = intProp(clip, "stage");
    if (n && isStage(*n)) {
        stage_ = *n;
    } else {
        reportContentError(clip, "prop 'stage' must be a whole number from 1 to " +
                                     std::to_string(kStageCount) + ", got '" +
                                     clip.prop("stage").value_or("") + "'");
    }
    clip.setFrameAction(1, [this] { enterWaiting(); });
    clip.setFrameAction(2, [this] { startRun(); });
}

void GameScreen::exit() {
    // The end step stops the music before it leaves; this covers any other way out.
    if (bgmComplete_) stopBgm();
}

bool GameScreen::contactTouchesBox(const clip::Clip& contactArea) const {
    const clip::Clip* boxHit = dBox ? dBox->hitMc.clip() : nullptr;
    return boxHit && contactArea.touches(*boxHit);
}

StarPickup* GameScreen::starOf(int index) const {
    LineMove* move = lineMC ? lineMC->linemove.get() : nullptr;
    if (!move) return nullptr;
    switch (index) {
        case 1:
            return move->app1.get();
        case 2:
            return move->app2.get();
        case 3:
            return move->app3.get();
        default:
            return nullptr;
    }
}

// ---- waiting

void GameScreen::enterWaiting() {
    clip().stop();
    // The counter shows no star taken and does not play by itself.
    if (star) star->gotoAndStop(1);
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
    deactivate_ = context_.services.events.deactivate.add([this] { onDeactivate(); });
    activate_ = context_.services.events.activate.add([this] { onActivate(); });
    so_ = SaveRecord::open(context_);
    sflag = 0;
    if (pauseBtn) {
        pauseClick_ =
            pauseBtn.clip()->onClick([this](const clip::PointerEvent&) { pauseBtnClick(); });
    }
    playBgm();
}

void GameScreen::playBgm() {
    const platform::PlaybackId id = context_.services.audio.play(kBgm, kBgmOffsetMs, kBgmLoops);
    bgm_channel_ = id;
    bgmComplete_ =
        context_.services.events.playbackComplete.add([this, id](platform::PlaybackId done) {
            if (done == id) playBgm();
        });
}

void GameScreen::stopBgm() {
    bgmComplete_.reset();
    context_.services.audio.stop(bgm_channel_);
}

void GameScreen::pauseBtnClick() {
    // The window's art may leave the button reachable: a second click must not pause
    // the box a second time (it would stay inert) nor reopen the window.
    if (held(PauseHold::Window)) return;
    if (pauseBtn) pressWithClick(context_, *pauseBtn);
    holdPause(PauseHold::Window);
    if (pausew) pausew.clip()->gotoAndPlay(2);
}

void GameScreen::onDeactivate() {
    holdPause(PauseHold::Background);
}
void GameScreen::onActivate() {
    releasePause(PauseHold::Background);
}

// ---- pausing

void GameScreen::pauseControl() {
    if (dBox) dBox->Pause();
    for (int i = 1; i <= kMaxStars; ++i) {
        if (StarPickup* s = starOf(i)) s->Pause();
    }
    Pause();
}

void GameScreen::unPauseAll() {
    if (dBox) dBox->unPause();
    for (int i = 1; i <= kMaxStars; ++i) {
        if (StarPickup* s = starOf(i)) s->unPause();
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
    if (lineMC) lineMC.clip()->stop();
}

void GameScreen::unPause() {
    // One music loop at most: a loop still running is left alone.
    if (!bgmComplete_) playBgm();
    if (lineMC) lineMC.clip()->play();
}

// ---- the end of a run

void GameScreen::disablePauseButton() {
    pauseClick_.reset();
    if (pauseBtn) pauseBtn.clip()->setEnabled(false);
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
    if (parentObject) {
        parentObject->result_score = sflag;
        parentObject->result_stage = stageText(stage_);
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
    if (!parentObject) return;
    parentObject->flag = stage_;
    parentObject->gotoLabel(label);  // the last step: this screen is gone now
}

}  // namespace game
