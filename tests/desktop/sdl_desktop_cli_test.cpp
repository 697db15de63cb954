// SPDX-License-Identifier: MIT
// The desktop game's command line: bad arguments and content are told and refused,
// and --screenshot writes the stage as a PNG without any window.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

#ifdef MIRUDAN_DESKTOP_GAME

struct GameRun {
    int code = -1;
    std::string output;
};

GameRun runGame(const std::string& args, const std::string& env = "") {
    // No display and no leak report from the window system's libraries: only our words.
    std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 " + env +
        " '" MIRUDAN_DESKTOP_GAME "' " + args + " 2>&1";
    GameRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) run.output += buffer.data();
    int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::filesystem::path scratch() {
    auto dir =
        std::filesystem::temp_directory_path() / ("mirudan-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

struct BadCase {
    const char* name;
    std::string args;
    int code;
    const char* says;
};

class RefusedCommandLine : public testing::TestWithParam<BadCase> {};

TEST_P(RefusedCommandLine, SaysWhatIsWrong) {
    GameRun run = runGame(GetParam().args);
    EXPECT_EQ(run.code, GetParam().code) << run.output;
    EXPECT_NE(run.output.find(GetParam().says), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedCommandLine,
    testing::Values(
        BadCase{"UnknownOption", "--bogus", 2, "unknown argument '--bogus'"},
        BadCase{"MissingValue", "--size", 2, "'--size' needs a value"},
        BadCase{"TinyWindow", "--size 10x10", 2, "at least 64x64"},
        BadCase{"ScreenshotWithoutWhen", "--screenshot x.png", 2,
                "needs '--after N' or '--script FILE'"},
        BadCase{"AfterWithoutScreenshot", "--after 5", 2, "go with '--screenshot'"},
        BadCase{"NegativeTicks", "--screenshot x.png --after -3", 2, "wants a whole number"},
        BadCase{"MissingScript", "--screenshot x.png --script /nonexistent/s.txt", 2,
                "cannot read the script"},
        BadCase{"UnknownRenderer", "--renderer vulkan", 2, "auto, gpu or software"},
        BadCase{"SiteHostWithAPath", "--site-host example.org/ad", 2, "wants HOST or HOST:PORT"},
        BadCase{"SiteCertAlone", "--site-cert /dev/null", 2, "goes with '--site-host'"},
        BadCase{"SiteCertNotACertificate", "--site-host a.example --site-cert /dev/null", 2,
                "wants a PEM certificate"},
        BadCase{"TimeScaleOutOfRange", "--time-scale 500", 2, "from 0.1 to 50"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopCommandLine, BrokenContentNamesTheFileAndPlace) {
    auto dir = scratch() / "content";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "broken.json") << "{\n  \"clips\": [1, 2,\n";
    GameRun run = runGame("--content '" + dir.string() + "' --screenshot x.png --after 1");
    EXPECT_EQ(run.code, 3) << run.output;
    EXPECT_NE(run.output.find("broken.json:"), std::string::npos) << run.output;
    std::filesystem::remove_all(dir.parent_path());
}

TEST(DesktopCommandLine, ScreenshotWritesTheStageAsAPng) {
    auto out = scratch() / "title.png";
    GameRun run = runGame("--screenshot '" + out.string() + "' --after 30 --scale 0.5");
    ASSERT_EQ(run.code, 0) << run.output;
    std::ifstream png(out, std::ios::binary);
    std::vector<unsigned char> head(24);
    png.read(reinterpret_cast<char*>(head.data()), 24);
    ASSERT_EQ(png.gcount(), 24);
    EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "PNG");
    auto be32 = [&](int at) {
        return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
    };
    EXPECT_EQ(be32(16), 320);  // half the stage
    EXPECT_EQ(be32(20), 480);
    std::filesystem::remove_all(out.parent_path());
}

// With no display the game does not run unseen on SDL's offscreen driver: it says what to
// do in one line, ALSA and Wayland add nothing, and it ends with 1.
TEST(DesktopCommandLine, NoDisplayIsOneLineAndStatusOne) {
    GameRun run = runGame("--save-dir '" + scratch().string() + "'");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.output,
              "mirudan: no display to open a window on (no X11 or Wayland session): run it in a "
              "desktop session, under 'xvfb-run -a mirudan', or use --screenshot FILE\n");
    std::filesystem::remove_all(scratch());
}

// A window the web engine cannot live in (not X11): the ads stay empty, that is said once,
// and the game plays on.
TEST(DesktopCommandLine, WithoutAnX11WindowTheAdsStayEmptyAndItIsSaidOnce) {
    auto dir = scratch();
    GameRun run =
        runGame("--save-dir '" + dir.string() + "' --no-audio --bench-idle title --bench-seconds 1",
                "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(run.code, 0) << run.output;
    // Our words are the lines that start with "mirudan:"; the rest is the measurement.
    std::string said;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("mirudan:", 0) == 0) said += line + "\n";
    EXPECT_EQ(said, "mirudan: no web views (the window is not on X11): the ads show nothing\n");
    // It played: the idle title was measured.
    EXPECT_NE(run.output.find("idle-frames-per-s"), std::string::npos) << run.output;
    std::filesystem::remove_all(dir);
}

#endif

}  // namespace
