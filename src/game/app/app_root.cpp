// SPDX-License-Identifier: MIT
#include "game/app/app_root.hpp"

#include "game/app/exit_dialog.hpp"
#include "game/rules.hpp"

namespace game {

namespace {

constexpr std::string_view kMenuLabels[] = {"title", "colection", "colection2", "failed", "result"};

}  // namespace

AppRoot::AppRoot(clip::Clip& clip, Context& context)
    : clip::Controller(clip), AppRootParts(clip), context_(context) {
    // Every frame that holds a screen stops there; the title also runs its entry action.
    for (int frame = 1; frame <= clip.totalFrames(); ++frame) {
        clip.setFrameAction(frame, [&clip] { clip.stop(); });
    }
    if (auto title = clip.def().frameOf("title")) {
        clip.setFrameAction(*title, [this] { titleEntry(); });
    }
}

bool AppRoot::isScreenLabel(std::string_view label) {
    for (auto l : kMenuLabels) {
        if (label == l) return true;
    }
    if (!label.starts_with("game")) return false;
    auto digits = label.substr(4);
    if (digits.empty() || digits.size() > 2 || digits[0] == '0') return false;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return isStage(n);
}

std::string AppRoot::gameLabel(int stage) {
    return "game" + std::to_string(stage);
}

bool AppRoot::gotoLabel(std::string_view label) {
    auto frame = isScreenLabel(label) ? clip().def().frameOf(std::string(label)) : std::nullopt;
    if (!frame) {
        reportContentError(clip(), "no screen under the label '" + std::string(label) +
                                       "'; staying on '" + clip().currentLabel().value_or("") +
                                       "'");
        return false;
    }
    // The screen shown is made afresh too: its entry runs again.
    if (*frame == clip().currentFrame()) {
        clip().reenterFrame();
    } else {
        clip().gotoAndStop(*frame);
    }
    return true;
}

void AppRoot::titleEntry() {
    clip().stop();
    hitw = 0;
    cmw = true;
    // Registered once however often the title is entered; never removed.
    if (!backKey_) {
        backKey_ = context_.services.events.keyDown.add(
            [this](platform::KeyEvent& event) { func(event); });
    }
}

void AppRoot::func(platform::KeyEvent& event) {
    if (event.key != platform::Key::Back) return;
    // Cancelled on every back-key press, so the platform never leaves the game by itself.
    event.cancelDefault();
    // Nothing more while a window covers the screen or the dialog already shows; else the
    // dialog opens over whatever screen is shown (its open action stops it on frame 2).
    if (cmw) return;
    if (end && end.clip()->currentFrame() == 1) end.clip()->gotoAndPlay(2);
}

}  // namespace game
