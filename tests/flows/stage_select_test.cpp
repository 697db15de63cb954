// SPDX-License-Identifier: MIT
// The two stage-select pages: lock and star frames from the record, their buttons.
#include <map>
#include <string>
#include <vector>

#include "flow_fixture.hpp"

namespace {

using flowtest::Flow;
using Effects = std::vector<std::string>;

struct PageCase {
    const char* name;
    std::map<std::string, std::int32_t> stored;
    std::map<int, int> frames;  // stage -> expected frame; stages not listed: 1 (locked)
};

class StagePage : public Flow, public ::testing::WithParamInterface<PageCase> {};

TEST_P(StagePage, ShowsLocksAndBestStars) {
    for (const auto& [key, value] : GetParam().stored) record().set(key, value);
    toTitle();
    click("title/startBtn");
    for (int page = 0; page < 2; ++page) {
        std::string label = page == 0 ? "colection" : "colection2";
        ASSERT_EQ(session->label(), label);
        for (int n = 1 + 20 * page; n <= 20 + 20 * page; ++n) {
            std::string path = label + "/stage" + std::to_string(n);
            auto it = GetParam().frames.find(n);
            int expected = it == GetParam().frames.end() ? 1 : it->second;
            EXPECT_EQ(frameOf(path), expected) << path;
            // A locked stage has no handler at all.
            EXPECT_EQ(clipAt(path)->hasPointerHandlers(), expected > 1) << path;
        }
        if (page == 0) click("colection/rightBtn");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, StagePage,
    ::testing::Values(
        PageCase{"fresh", {}, {{1, 2}}},
        PageCase{
            "stage1_two_stars", {{"stage1", 1}, {"stage1s", 2}, {"best", 1}}, {{1, 4}, {2, 2}}},
        // Stage 21 follows stage 20 like any other; three stars stay on frame 5.
        PageCase{"stage21",
                 {{"stage20", 1}, {"stage20s", 1}, {"stage21", 1}, {"stage21s", 3}, {"best", 21}},
                 {{1, 2}, {21, 5}, {22, 2}}},  // stage 20 stays locked: 19 is not cleared
        // A hand-edited record: star counts beyond 0..3 keep to the five looks.
        PageCase{"broken_stars",
                 {{"stage1", 1}, {"stage1s", 9}, {"stage2", 1}, {"stage2s", -4}, {"stage3", 7}},
                 {{1, 5}, {2, 2}, {3, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Flow, StagePageButtonsCloseTheBannerThenNavigate) {
    record().set("stage1", std::int32_t{1});
    struct Case {
        std::vector<const char*> before;
        const char* button;
        Effects effects;
    } cases[] = {
        {{}, "colection/stage2", {"play ClickSE", "web-dispose", "nav game2"}},
        {{}, "colection/titleBtn", {"play ClickSE", "web-dispose", "nav title"}},
        {{}, "colection/rightBtn", {"play ClickSE", "web-dispose", "nav colection2"}},
        {{"colection/rightBtn"},
         "colection2/leftBtn",
         {"play ClickSE", "web-dispose", "nav colection"}},
        {{"colection/rightBtn"},
         "colection2/titleBtn",
         {"play ClickSE", "web-dispose", "nav title"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        session.reset();
        SetUp();
        toTitle();
        click("title/startBtn");
        for (auto* b : c.before) click(b);
        auto at = mark();
        click(c.button);
        // What the next screen does on entry is not this page's business.
        Effects got;
        for (auto& e : effects(at)) {
            if (e.starts_with("play") || e == "web-dispose" || e.starts_with("nav"))
                got.push_back(e);
        }
        EXPECT_EQ(got, c.effects);
    }
}

TEST_F(Flow, LockedStageDoesNothingAndStageButtonsHaveNoPressAnimation) {
    toTitle();
    click("title/startBtn");
    auto at = mark();
    (void)session->clickClip("colection/stage2");
    EXPECT_TRUE(effects(at).empty());
    EXPECT_FALSE(clipAt("colection/stage1")->isPlaying());
    click("colection/stage1");
    EXPECT_EQ(session->label(), "game1");
}

TEST_F(Flow, StagePageBannerIgnoresLoadErrors) {
    toTitle();
    click("title/startBtn");
    auto id = *backend.lastOpenView();
    EXPECT_TRUE(session->webLoadError(id));
    EXPECT_EQ(openPages(), (Effects{"ad.html"}));
    session->advanceMs(46500);
    EXPECT_EQ(backend.webViews().at(id).reloads, 1);
}

}  // namespace
