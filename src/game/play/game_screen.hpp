// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "clip/timer.hpp"
#include "game/context.hpp"
#include "game/parts.hpp"
#include "game/play/press_button.hpp"
#include "game/save/save_record.hpp"
#include "platform/platform.hpp"

namespace game {

class AppRoot;
class CardboardBox;
class Course;
class PauseWindow;
class StarPickup;

/// The stage text of N: its decimal digits, except stage 1, which is the full-width "１".
[[nodiscard]] std::string stageText(int stage);

/// What holds a run paused from outside the run itself. Each hold is taken and given
/// back on its own; the run stands still while any is held.
enum class PauseHold : unsigned {
    Window = 1,      ///< the pause window, opened by the pause button
    Background = 2,  ///< the application is in the background
};

/// The parts of a game screen: the box and the course of the run (frame 2), the star counter,
/// the pause button and window and the level label (both frames), and `AppRoot` above.
struct GameScreenParts : PartSet {
    using PartSet::PartSet;
    Up<AppRoot, 1> parentObject{*this};
    Part<CardboardBox> dBox{*this, "dBox", {2}};
    Part<Course> lineMC{*this, "lineMC", {2}};
    Part<clip::Clip> star{*this, "star", {1, 2}};
    Part<PressButton> pauseBtn{*this, "pauseBtn", {1, 2}};
    Part<PauseWindow> pausew{*this, "pausew", {1, 2}};
    Part<clip::Clip> level{*this, "level", {1}};
};

/// The play screen of stage N (prop "stage"). Frame 1 waits for a release anywhere;
/// frame 2 is the run: the box, the course, the music, the pause button and the
/// application's lifecycle handlers. The run ends by `TimeUp` (failure) or `Gole` (clear),
/// each with its own 1000 ms end step; the first to fire records N in `flag` and leaves.
/// Owned by its clip: its timers, handlers and music loop go with it, so an end step of a
/// screen that has been left never fires. Event thread only.
class GameScreen : public clip::Controller, public GameScreenParts {
public:
    GameScreen(clip::Clip& clip, Context& context);
    /// Leaving with the music still on (any way out but the end step): it stops.
    void exit() override;

    /// Stars taken in this run; raised by each star the box touches.
    int sflag = 0;

    [[nodiscard]] int stage() const { return stage_; }
    [[nodiscard]] Context& context() const { return context_; }

    /// Whether a piece's contact area (a star's or a hazard's `hitMc`) touches the box's.
    [[nodiscard]] bool contactTouchesBox(const clip::Clip& contactArea) const;
    /// Star `app1`..`app3` of the course, while the run shows it.
    [[nodiscard]] StarPickup* starOf(int index) const;

    /// The failure sequence: pause button and lifecycle handlers off, music off, the
    /// scream, and an end step to "failed".
    void TimeUp();
    /// The clear sequence: the jingle, `result_score`/`result_stage`, the clear update of
    /// the record, lifecycle handlers and music off, pause button off, an end step to "result".
    void Gole();

    /// Pauses the box, the stars `app1`..`app3` and the screen's own share, in that order.
    /// Used by the box's miss and by the end step; it takes no hold.
    void pauseControl();
    /// The pause window's resume: gives back the window's hold, and resumes the run when
    /// nothing else holds it.
    void unPauseControl();

    /// Takes a hold; the first hold pauses the run (`pauseControl`), later ones change
    /// nothing.
    void holdPause(PauseHold hold);
    /// Gives a hold back; giving back the last one resumes the box, the stars and the
    /// screen's own share, in that order. A hold not taken is ignored.
    void releasePause(PauseHold hold);
    [[nodiscard]] bool held(PauseHold hold) const;

    /// The screen's own share of a pause: the music loop and the course clip's frames.
    void Pause();
    void unPause();

    /// The latest playback of the music (0 before the run).
    [[nodiscard]] platform::PlaybackId bgmChannel() const { return bgm_channel_; }

private:
    struct EndStep {
        std::string label;
        std::unique_ptr<clip::Timer> timer;
        base::Subscription fired;  // declared after the timer: unregistered first
    };

    void enterWaiting();
    void MouseUp();
    void startRun();
    void playBgm();
    void pauseBtnClick();
    void onDeactivate();
    void onActivate();
    void unPauseAll();
    void stopBgm();
    void dropLifecycleHandlers();
    void disablePauseButton();
    void startEndStep(std::string label);
    void timerEnd(EndStep* step);

    Context& context_;
    int stage_ = 0;
    std::optional<SaveRecord> so_;
    platform::PlaybackId bgm_channel_ = 0;
    unsigned holds_ = 0;
    bool pressedWhileWaiting_ = false;

    base::Subscription waitPress_;
    base::Subscription mouseUp_;
    base::Subscription deactivate_;
    base::Subscription activate_;
    base::Subscription pauseClick_;
    base::Subscription bgmComplete_;
    std::vector<std::unique_ptr<EndStep>> endSteps_;
};

}  // namespace game
