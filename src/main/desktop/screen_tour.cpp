// SPDX-License-Identifier: MIT
#include "screen_tour.hpp"

#include <ostream>
#include <sstream>

#include "main/runner/script.hpp"

namespace desktop {

namespace {

// The walk's steps: runner lines, and "@ caption" where a picture is taken.
const char* kWalk = R"(tick 10
@ the opening
until label title 60
tick 2
@ launch window over the title
click cm/cmwind_btn
tick 2
@ title
click title/startBtn
tick 2
@ stage select: stages 1 to 20
click colection/rightBtn
tick 2
@ stage select: stages 21 to 40
click colection2/leftBtn
click colection/stage1
tick 2
@ game 1, waiting for the first release
tap 100 900
tick 1
drag 320 700 320 500 30
@ game 1, running
click game1/pauseBtn
tick 2
@ pause window
click game1/pausew/can_btn1
drag 320 500 320 200 60
until label result 90
tick 2
@ result
key back
tick 2
@ exit dialog
click end/can_btn1
click result/nextBtn
tap 100 900
tick 1
drag 320 700 20 700 5
until label failed 90
tick 2
@ failed (frame 2)
click failed/retryBtn
tap 100 900
tick 1
drag 320 700 20 700 5
until label failed 90
click failed/retryBtn
tap 100 900
tick 1
drag 320 700 20 700 5
until label failed 90
tick 2
@ failed, the third: interstitial window (frame 3)
)";

}  // namespace

bool walkScreens(runner::Session& session, std::ostream& err,
                 const std::function<bool(const std::string& caption)>& visit) {
    runner::ScriptRunner player(session, err);
    std::istringstream lines(kWalk);
    std::string line, chunk;
    auto runChunk = [&]() -> bool {
        if (chunk.empty()) return true;
        auto script = runner::parseScript(chunk, "the screen walk");
        chunk.clear();
        if (script.error) {
            err << *script.error << "\n";
            return false;
        }
        return player.run(script) == runner::Outcome::Done;
    };
    while (std::getline(lines, line)) {
        if (line.rfind("@ ", 0) != 0) {
            chunk += line + "\n";
            continue;
        }
        if (!runChunk()) {
            err << "the screen walk stopped before '" << line.substr(2)
                << "' (does the content still have these screens?)\n";
            return false;
        }
        if (!session.started()) session.start();
        if (!visit(line.substr(2))) return true;
    }
    return true;
}

}  // namespace desktop
