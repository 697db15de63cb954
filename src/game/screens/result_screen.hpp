// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "base/subscription.hpp"
#include "clip/clip.hpp"
#include "game/ads/ad_web_view.hpp"
#include "game/app/app_root.hpp"
#include "game/context.hpp"
#include "game/parts.hpp"
#include "game/play/press_button.hpp"
#include "game/share/share_links.hpp"

namespace game {

struct ResultScreenParts : PartSet {
    using PartSet::PartSet;
    Up<AppRoot, 1> root{*this};
    /// The stars of the run, one look per count.
    Part<clip::Clip> star{*this, "star", {1}};
    Part<PressButton> nextBtn{*this, "nextBtn", {1}};
    Part<PressButton> retryBtn{*this, "retryBtn", {1}};
    Part<PressButton> menuBtn{*this, "menuBtn", {1}};
    Part<PressButton> twittBtn{*this, "twittBtn", {1}};
    Part<PressButton> lineBtn{*this, "lineBtn", {1}};
};

/// The result screen under "result": the stars of the run just cleared, share buttons, and
/// next, retry and menu, under a bottom banner and a panel. Event thread.
class ResultScreen : public clip::Controller, public ResultScreenParts {
public:
    ResultScreen(clip::Clip& clip, Context& context);

    void nextBtnClick();
    void retryBtnClick();
    void menuBtnClick();
    void twittBtnClick();
    void lineBtnClick();
    /// Removes the five click handlers, then closes the ads.
    void Reset();
    /// Closes whichever of the banner and the panel is still open.
    void adoff();
    /// Leaves: the ads close as the screen goes.
    void exit() override { adoff(); }

    [[nodiscard]] int score() const { return score_; }
    [[nodiscard]] const std::string& st() const { return st_; }
    [[nodiscard]] const AdWebView& swv() const { return swv_; }
    [[nodiscard]] const AdWebView& cm1() const { return cm1_; }

    /// Where next leads after stage `flag`: "game" + (flag + 1), and after the last stage
    /// the second stage-select page, since there is no stage 41.
    [[nodiscard]] static std::string nextLabel(int flag);

private:
    void enter();
    void leave(const Part<PressButton>& button, const std::string& label);
    void share(const Part<PressButton>& button, ShareTarget target);

    Context& context_;
    ShareLinks links_;
    AdWebView swv_;
    AdWebView cm1_;
    int score_ = 0;
    std::string st_;
    base::Subscription twittClick_, lineClick_, nextClick_, menuClick_, retryClick_;
};

}  // namespace game
