// SPDX-License-Identifier: MIT
// Each course, over one whole loop of its frames: it stays on the stage below the HUD, and
// its stars and goal sit on track (with the stars and the goal hidden, the point under each
// still lies on the course), so nothing the player is sent to floats over the floor.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "content/loader.hpp"
#include "game/controllers.hpp"
#include "game/play/game_screen.hpp"
#include "probe.hpp"

namespace {

constexpr double kHud = 120;  // the HUD's strip at the top of the game screen
constexpr double kEps = 1e-6;

const content::LoadResult& gameContent() {
    static const auto loaded =
        content::loadDirectories({MIRUDAN_CONTENT_DIR}, game::checkControllers);
    return loaded;
}

class Course : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(gameContent().ok()) << "the game's content does not load";
        const auto* def =
            gameContent().content->library.find("Course" + std::to_string(GetParam()));
        ASSERT_NE(def, nullptr);
        loop = def->frameCount;
        probe = std::make_unique<solver::Probe>(*gameContent().content, GetParam(),
                                                solver::Probe::Box::Parked);
        ASSERT_FALSE(probe->error().has_value()) << *probe->error();
    }

    int loop = 1;
    std::unique_ptr<solver::Probe> probe;
};

TEST_P(Course, StaysOnTheStageBelowTheHud) {
    for (int t = 0; t < loop; ++t, probe->tick()) {
        const auto r = probe->world().course;
        ASSERT_TRUE(r.left >= -kEps && r.right <= 640 + kEps && r.top >= kHud - kEps &&
                    r.bottom <= 960 + kEps)
            << "stage " << GetParam() << " at tick " << t << ": the course spans x " << r.left
            << ".." << r.right << ", y " << r.top << ".." << r.bottom;
    }
}

TEST_P(Course, StarsAndGoalSitOnTrack) {
    clip::Clip* goal = probe->screen().lineMC.clip()->find("linemove/hitMc");
    ASSERT_NE(goal, nullptr);
    for (int t = 0; t < loop; ++t, probe->tick()) {
        const auto w = probe->world();
        probe->hideStars(true);
        goal->setVisible(false);
        const std::array<std::pair<const char*, std::optional<base::Rect>>, 4> spots = {
            {{"app1", w.stars[0]},
             {"app2", w.stars[1]},
             {"app3", w.stars[2]},
             {"the goal", w.goal}}};
        for (const auto& [name, rect] : spots) {
            ASSERT_TRUE(rect.has_value()) << name;
            const base::Vec2 c{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
            EXPECT_TRUE(probe->onCourse(c))
                << "stage " << GetParam() << " at tick " << t << ": " << name << " at (" << c.x
                << ", " << c.y << ") lies over the floor";
        }
        probe->hideStars(false);
        goal->setVisible(true);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(AllStages, Course, testing::Range(1, 41),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Stage" + std::to_string(info.param);
                         });

}  // namespace
