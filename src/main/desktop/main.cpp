// SPDX-License-Identifier: MIT
// The desktop game: one window, the stage letterboxed in it, the mouse (or the first
// finger) as the player's finger, a fixed step of the content's frame rate.

#include <SDL.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_mode.hpp"
#include "clip/tick_step.hpp"
#include "data_dirs.hpp"
#include "draw_list.hpp"
#include "game/app/app_root.hpp"
#include "game/game.hpp"
#include "game/rules.hpp"
#include "letterbox.hpp"
#include "own_site.hpp"
#include "painter.hpp"
#include "sdl_backend.hpp"
#include "shot.hpp"
#include "tick_wait.hpp"
#include "unsaved_notice.hpp"
#include "webkit_module.hpp"
#include "webkit_views.hpp"
#include "x11_present.hpp"

namespace {

constexpr const char* kTitle = "ミルダン";

const char* kUsage =
    "usage: mirudan [options]\n"
    "  Starts the game in a window. The mouse is the finger; Escape is the back key;\n"
    "  F11 toggles fullscreen.\n"
    "\n"
    "options:\n"
    "  --content DIR       content folder (default: the installed one, else the source tree's)\n"
    "  --sounds DIR        folder of the sound files (default: the installed ones, else the\n"
    "                      build's sounds/)\n"
    "  --save-dir DIR      folder of the save record (default: the per-user data folder)\n"
    "  --size WxH          window size in points (default: fits the screen at 2:3)\n"
    "  --no-audio          do not open the audio device\n"
    "  --renderer R        auto (default), gpu or software\n"
    "  --site-host HOST    the maker's site for ads and links (default: the build's\n"
    "                      MIRUDAN_SITE_HOST, else the game's own copy of the site,\n"
    "                      served on 127.0.0.1 at a free port while the game runs)\n"
    "  --site-cert FILE    with --site-host: also trust this certificate (PEM) for that\n"
    "                      host alone (a local mirudan-site or a test server)\n"
    "  --no-web-views      show no ads (no web engine is started)\n"
    "  --web-log FILE      testing: each web-view operation and event as a JSON line\n"
    "  --time-scale S      testing: game time runs S times as fast (0.1 to 50)\n"
    "  --screenshot FILE   no window: play headless, then write the stage as a PNG\n"
    "  --after N           with --screenshot: ticks to run first (after the script)\n"
    "  --script FILE       with --screenshot: a headless-runner script to play first\n"
    "  --scale S           with --screenshot: pixels per stage unit (default 1)\n"
    "  --bench-stage N     measuring: after the title, play stage N with a still finger\n"
    "  --bench-frames N    measuring: frames to count, then report and quit\n"
    "  --bench-idle S      measuring: CPU while the title or select screen stands idle\n"
    "  --bench-seconds N   measuring: seconds of --bench-idle to count (default 3)\n"
    "  --bench-walk        measuring: the frames of every screen change up to a result\n"
    "  --help, --version\n";

enum class RendererChoice { Auto, Gpu, Software };

struct Options {
    RendererChoice renderer = RendererChoice::Auto;
    std::vector<std::filesystem::path> contentDirs;
    std::filesystem::path soundDir = data::findDataDir("sounds", MIRUDAN_SOUND_DIR);
    std::filesystem::path saveDir;
    int width = 0, height = 0;
    bool audio = true;
    std::optional<desktop::ShotDef> shot;
    int benchStage = 0;
    int benchFrames = 0;
    desktop::BenchDef bench;
    std::string siteHost;
    std::filesystem::path siteCert;
    std::string siteCertPem;
    bool webViews = true;
    std::filesystem::path webLog;
    double timeScale = 1;
};

// Where the web engine's module may be, first choice first: next to the game (the build
// tree), the installed lib/mirudan/, where it was built.
std::vector<std::filesystem::path> webModuleCandidates() {
    std::vector<std::filesystem::path> candidates;
    if (auto dir = data::executableDir(); !dir.empty()) {
        candidates.push_back(dir / platform::webview::kModuleFile);
        candidates.push_back((dir / MIRUDAN_WEBKIT_MODULE_INSTALLED).lexically_normal());
    }
    candidates.push_back(MIRUDAN_WEBKIT_MODULE_BUILT);
    return candidates;
}

// The same places for the module of the game's own site.
std::vector<std::filesystem::path> siteModuleCandidates() {
    std::vector<std::filesystem::path> candidates;
    if (auto dir = data::executableDir(); !dir.empty()) {
        candidates.push_back(dir / site::kSiteModuleFile);
        candidates.push_back((dir / MIRUDAN_SITE_MODULE_INSTALLED).lexically_normal());
    }
    candidates.push_back(MIRUDAN_SITE_MODULE_BUILT);
    return candidates;
}

// Whether the game starts its own copy of the site. It serves only the ads, and without
// web views nothing shows one.
bool startsOwnSite(const Options& o) {
    return o.webViews && o.siteHost.empty() && std::string(MIRUDAN_BUILD_SITE_HOST).empty();
}

int usageError(const std::string& message) {
    std::cerr << "mirudan: " << message << "\n(see mirudan --help)\n";
    return 2;
}

std::optional<long long> wholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || v < 0) return std::nullopt;
    return v;
}

// Parses the command line; returns an exit code when the program should end now.
std::optional<int> parse(int argc, char** argv, Options& o) {
    std::filesystem::path shotFile, script;
    std::optional<long long> after;
    double scale = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            auto firstFile = [](const std::vector<std::filesystem::path>& candidates) {
                for (const auto& path : candidates) {
                    std::error_code ec;
                    if (std::filesystem::is_regular_file(path, ec)) return path.string();
                }
                return std::string("(none)");
            };
            std::cout << kUsage << "\nhere the defaults are:\n  content  "
                      << data::findDataDir("content", MIRUDAN_CONTENT_DIR).string()
                      << "\n  sounds   " << o.soundDir.string() << "\n  web engine  "
                      << firstFile(webModuleCandidates()) << "\n  site module  "
                      << firstFile(siteModuleCandidates()) << "\n";
            return 0;
        }
        if (arg == "--version") {
            std::cout << "mirudan " << MIRUDAN_VERSION << "\n";
            return 0;
        }
        if (arg == "--no-audio") {
            o.audio = false;
            continue;
        }
        if (arg == "--bench-walk") {
            o.bench.kind = desktop::BenchKind::Walk;
            continue;
        }
        if (arg == "--no-web-views") {
            o.webViews = false;
            continue;
        }
        static const char* withValue[] = {
            "--content",  "--sounds",     "--save-dir",      "--size",        "--screenshot",
            "--after",    "--script",     "--scale",         "--bench-stage", "--bench-frames",
            "--renderer", "--bench-idle", "--bench-seconds", "--site-host",   "--site-cert",
            "--web-log",  "--time-scale"};
        if (std::find_if(std::begin(withValue), std::end(withValue),
                         [&](const char* w) { return arg == w; }) == std::end(withValue))
            return usageError("unknown argument '" + arg + "'");
        auto v = value();
        if (!v) return usageError("'" + arg + "' needs a value");
        if (arg == "--content")
            o.contentDirs.emplace_back(*v);
        else if (arg == "--sounds")
            o.soundDir = *v;
        else if (arg == "--save-dir")
            o.saveDir = *v;
        else if (arg == "--screenshot")
            shotFile = *v;
        else if (arg == "--script")
            script = *v;
        else if (arg == "--bench-idle") {
            if (*v != "title" && *v != "select")
                return usageError("'--bench-idle' wants title or select, got '" + *v + "'");
            o.bench.kind = desktop::BenchKind::Idle;
            o.bench.idle = *v;
        } else if (arg == "--site-host") {
            // A host name or address with an optional port: what goes between "https://"
            // and the path.
            bool ok = !v->empty() && v->find_first_of("/?#@ \t\r\n\\") == std::string::npos;
            if (!ok) return usageError("'--site-host' wants HOST or HOST:PORT, got '" + *v + "'");
            o.siteHost = *v;
        } else if (arg == "--site-cert")
            o.siteCert = *v;
        else if (arg == "--web-log")
            o.webLog = *v;
        else if (arg == "--time-scale") {
            char* end = nullptr;
            o.timeScale = std::strtod(v->c_str(), &end);
            if (*end != '\0' || !(o.timeScale >= 0.1 && o.timeScale <= 50))
                return usageError("'--time-scale' wants a number from 0.1 to 50, got '" + *v + "'");
        } else if (arg == "--renderer") {
            if (*v == "auto")
                o.renderer = RendererChoice::Auto;
            else if (*v == "gpu")
                o.renderer = RendererChoice::Gpu;
            else if (*v == "software")
                o.renderer = RendererChoice::Software;
            else
                return usageError("'--renderer' wants auto, gpu or software, got '" + *v + "'");
        } else if (arg == "--size") {
            if (std::sscanf(v->c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 64 ||
                o.height < 64)
                return usageError("'--size' wants WxH of at least 64x64, got '" + *v + "'");
        } else if (arg == "--scale") {
            char* end = nullptr;
            scale = std::strtod(v->c_str(), &end);
            if (*end != '\0' || !(scale > 0 && scale <= 8))
                return usageError("'--scale' wants a number above 0 and up to 8, got '" + *v + "'");
        } else {
            auto n = wholeNumber(*v);
            if (!n) return usageError("'" + arg + "' wants a whole number, got '" + *v + "'");
            if (arg == "--after") after = n;
            if (arg == "--bench-stage") {
                if (!game::isStage(static_cast<int>(std::min(*n, 1000LL))))
                    return usageError("'--bench-stage' wants a stage from 1 to " +
                                      std::to_string(game::kStageCount));
                o.benchStage = static_cast<int>(*n);
            }
            if (arg == "--bench-frames") o.benchFrames = static_cast<int>(std::min(*n, 1000000LL));
            if (arg == "--bench-seconds")
                o.bench.seconds = static_cast<double>(std::min(*n, 3600LL));
        }
    }
    if ((after || !script.empty()) && shotFile.empty())
        return usageError("'--after' and '--script' go with '--screenshot'");
    if (!shotFile.empty()) {
        if (!after && script.empty())
            return usageError("'--screenshot' needs '--after N' or '--script FILE'");
        o.shot = desktop::ShotDef{shotFile, script, after.value_or(0), scale, 4};
    }
    if (o.bench.kind == desktop::BenchKind::None && o.benchFrames > 0) {
        o.bench.kind = o.benchStage > 0 ? desktop::BenchKind::Stage : desktop::BenchKind::Start;
        o.bench.stage = std::max(1, o.benchStage);
        o.bench.frames = o.benchFrames;
    }
    if (o.contentDirs.empty())
        o.contentDirs.push_back(data::findDataDir("content", MIRUDAN_CONTENT_DIR));
    if (!o.siteCert.empty() && o.siteHost.empty())
        return usageError("'--site-cert' goes with '--site-host'");
    if (!o.siteCert.empty()) {
        std::ifstream in(o.siteCert);
        std::ostringstream pem;
        pem << in.rdbuf();
        if (!in || pem.str().find("-----BEGIN CERTIFICATE-----") == std::string::npos)
            return usageError("'--site-cert' wants a PEM certificate, cannot read '" +
                              o.siteCert.string() + "'");
        o.siteCertPem = pem.str();
    }
    return std::nullopt;
}

// What the screens draw: every definition the root places, but not the courses that a
// "{stage}" placement picks; a stage's shapes are made when it is first shown.
std::vector<const clip::ClipDef*> screenDefs(const clip::Library& library,
                                             const std::string& root) {
    std::vector<const clip::ClipDef*> defs;
    std::set<std::string> seen{root};
    std::vector<std::string> todo{root};
    while (!todo.empty()) {
        const clip::ClipDef* def = library.find(todo.back());
        todo.pop_back();
        if (!def) continue;
        defs.push_back(def);
        for (const auto& layer : def->layers)
            if (layer.isInstance() && layer.clipDef.find('{') == std::string::npos &&
                seen.insert(layer.clipDef).second)
                todo.push_back(layer.clipDef);
    }
    return defs;
}

// The opening's first frame in a window of `width` × `height` pixels, made while SDL
// starts: its backdrop painted and its texts rendered, so that frame only copies them. X11
// windows of 24 and 32 bits draw in this format; a window in another one paints it again.
struct FirstFrame {
    render::BackdropAhead backdrop;
    render::TextsAhead texts;
};
FirstFrame firstFrameAhead(const content::Content& content, const render::Fonts& fonts, int width,
                           int height) {
    const auto& s = content.settings;
    render::DrawListBuilder builder;
    render::DrawList list;
    render::listAhead(
        builder, content.library, s.root, 1, s.stageWidth, s.stageHeight,
        render::Letterbox::fit(s.stageWidth, s.stageHeight, width, height).stageToPixels(), list);
    return {render::BackdropAhead::paint(list, width, height, SDL_PIXELFORMAT_RGB888),
            render::TextsAhead::render(fonts, list)};
}

// Said when there is no display to open the window on (as over SSH).
constexpr const char* kNoDisplay =
    "mirudan: no display to open a window on (no X11 or Wayland session): run it in a desktop "
    "session, under 'xvfb-run -a mirudan', or use --screenshot FILE";

// SDL falls back to drivers that draw nowhere (offscreen, dummy): a window there
// would run for ever unseen, so they are used only when asked for by name.
bool noDisplay(const char* driver, bool asked) {
    if (!driver) return true;
    std::string_view name = driver;
    return !asked && (name == "offscreen" || name == "dummy");
}

// Sends stderr to /dev/null while it lives.
class QuietStderr {
public:
    explicit QuietStderr(bool quiet) {
        if (!quiet) return;
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) {
            if (null >= 0) close(null);
            if (saved_ >= 0) close(saved_);
            saved_ = -1;
            return;
        }
        close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

// The display's usable area (without panels and docks), or the stage's size.
SDL_Rect usableBounds(int display) {
    SDL_Rect usable{0, 0, 640, 960};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        usable = {0, 0, 640, 960};
    return usable;
}

// The window game and its loop.
class DesktopGame {
public:
    explicit DesktopGame(const Options& options) : options_(options), bench_(options.bench) {}

    // The window and its renderer, hidden until the game is ready to show.
    bool openWindow() {
        int w = options_.width, h = options_.height;
        if (w == 0) {
            // A first guess at the frame; the real one is known once the window shows.
            SDL_Rect usable = usableBounds(0);
            auto place =
                render::fitWindow(640, 960, usable.x, usable.y, usable.w, usable.h, {8, 40, 8, 8});
            w = place.width;
            h = place.height;
        }
        window_ =
            SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (!window_) {
            std::fprintf(stderr, "mirudan: cannot open a window: %s\n", SDL_GetError());
            return false;
        }
        SDL_SetWindowMinimumSize(window_, 160, 240);
        bool tryGpu = options_.renderer == RendererChoice::Gpu ||
                      (options_.renderer == RendererChoice::Auto && mayHaveGpu());
        if (tryGpu) {
            renderer_ = SDL_CreateRenderer(window_, -1,
                                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
            if (renderer_ && options_.renderer == RendererChoice::Auto && !hasGpuDevice()) {
                // A GL driver that rasterises on the CPU costs several times more per
                // frame than redrawing only what changed into the window's own pixels.
                SDL_DestroyRenderer(renderer_);
                renderer_ = nullptr;
            }
        }
        if (!renderer_) {
            // The window's pixels go straight to the window system, not through GL: on
            // X11 through memory we share with the server, else through SDL's surface.
            present_ = platform::sdl::X11Present::open(window_);
            renderer_ = present_ ? present_->renderer() : sdlSoftwareRenderer();
            retained_ = renderer_ != nullptr;
        }
        if (!renderer_) {
            std::fprintf(stderr, "mirudan: cannot draw in the window: %s\n", SDL_GetError());
            return false;
        }
        return true;
    }

    SDL_Renderer* sdlSoftwareRenderer() {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        return SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }

    int run(const content::Content& content, render::Fonts fonts, FirstFrame first) {
        content_ = &content;
        const auto& settings = content.settings;
        SDL_ShowWindow(window_);
        fitPending_ = options_.width == 0;
        fitUntil_ = SDL_GetTicks64() + 300;
        platform::sdl::Backend backend(
            platform::sdl::BackendDef{.appId = game::Settings{}.appId,
                                      .saveFolder = options_.saveDir,
                                      .sounds = settings.sounds,
                                      .soundDir = options_.soundDir,
                                      .stageWidth = settings.stageWidth,
                                      .stageHeight = settings.stageHeight,
                                      .audio = options_.audio});
        backend.setWindow(window_, renderer_);
        backend_ = &backend;
        std::FILE* webLog = nullptr;
        if (!options_.webLog.empty()) {
            webLog = std::fopen(options_.webLog.c_str(), "w");
            if (!webLog)
                std::fprintf(stderr, "mirudan: cannot write the web log '%s'\n",
                             options_.webLog.c_str());
        }
        webLog_ = webLog;
        // The web engine starts after the first frame (see loop()); a view asked for
        // before that waits for it.
        if (options_.webViews) backend.setWebViewsPending([this] { finishWebViews(true); });
        std::string host = startSite(backend);
        int code = 0;
        {
            render::Painter painter(renderer_, std::move(fonts));
            painter_ = &painter;
            if (retained_) painter.takeBackdropAhead(std::move(first.backdrop));
            painter.takeTextsAhead(std::move(first.texts));
            first = {};
            game::Settings gameSettings;
            // Our own copy serves the ads only: what players share or open in their
            // browser names the public site.
            (siteSocket_ >= 0 ? gameSettings.adHost : gameSettings.siteHost) = host;
            game::Game game(content.library, backend.services(), gameSettings);
            game_ = &game;
            // The screens' meshes are made on another thread while the opening plays, so
            // the first frame of each screen does not wait for them.
            builder_.warmUp(screenDefs(content.library, settings.root), letterbox().scale);
            game.start();
            code = loop();
            builder_.stopWarmUp();  // it reads the library, which goes before the builder
            backend.setWebViewsPending(nullptr);  // no engine starts on the way out
            game_ = nullptr;
            painter_ = nullptr;
        }
        if (webLog) logFrameIntervals(webLog);
        backend.setWebViews(nullptr);
        backend.setWebViewsPending(nullptr);
        if (webModule_.valid()) webModule_.wait();
        web_ = nullptr;
        webOwned_.reset();
        if (siteSocket_ >= 0) ::close(std::exchange(siteSocket_, -1));  // never started
        if (ownSiteStart_.valid()) ownSiteStart_.wait();
        ownSiteStart_ = {};
        ownSite_.reset();
        if (webLog) std::fclose(webLog);
        backend_ = nullptr;
        // The backend's end waits for the save writer: every flush reaches the disk.
        return code;
    }

    // The default window fills the usable area with its window manager's frame. A window
    // manager tells the frame soon after the window maps, so the loop asks each pass
    // until it knows; without one there is no frame, and after a moment the window fits
    // the whole area.
    void fitToFrame() {
        if (!fitPending_) return;
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
            fitPending_ = false;
            return;
        }
        if (top + left + bottom + right == 0 && SDL_GetTicks64() < fitUntil_) return;
        fitPending_ = false;
        int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
        SDL_Rect usable = usableBounds(display);
        auto place =
            render::fitWindow(content_->settings.stageWidth, content_->settings.stageHeight,
                              usable.x, usable.y, usable.w, usable.h, {left, top, right, bottom});
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w != place.width || h != place.height)
            SDL_SetWindowSize(window_, place.width, place.height);
        SDL_SetWindowPosition(window_, place.x, place.y);
    }

    // On Linux a GPU shows as a DRM render node; without one GL can only rasterise
    // on the CPU, so there is no point in starting it.
    static bool mayHaveGpu() {
#ifdef __linux__
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
            if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
        return false;
#else
        return true;
#endif
    }
    // Whether the GL renderer just made is a CPU rasteriser (llvmpipe and kin).
    bool hasGpuDevice() const {
        return !rasterisesOnTheCpu();
    }
    bool rasterisesOnTheCpu() const {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
        using GetString = const unsigned char* (*)(unsigned int);
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        if (!getString) return false;
        const unsigned char* name = getString(0x1F01);  // GL_RENDERER
        if (!name) return false;
        std::string gl(reinterpret_cast<const char*>(name));
        return gl.find("llvmpipe") != std::string::npos ||
               gl.find("softpipe") != std::string::npos ||
               gl.find("Software") != std::string::npos || gl.find("swrast") != std::string::npos;
    }

    // How evenly the ticks ran, for the web-view tests: the gaps between passes of the
    // loop that ran ticks.
    void logFrameIntervals(std::FILE* log) {
        std::vector<double> gaps = tickPassGaps_;
        std::sort(gaps.begin(), gaps.end());
        auto at = [&](double q) {
            return gaps.empty() ? 0.0 : gaps[static_cast<std::size_t>(q * (gaps.size() - 1))];
        };
        std::fprintf(log, "{\"frames\":%zu,\"p50Ms\":%.2f,\"p99Ms\":%.2f,\"maxMs\":%.2f}\n",
                     gaps.size(), at(0.5), at(0.99), gaps.empty() ? 0.0 : gaps.back());
        std::fflush(log);
    }

    // A key that went to a page: the game's, as if pressed over the game's window.
    void forwardKey(std::uint32_t keysym) {
        SDL_Keycode code = SDLK_UNKNOWN;
        if (keysym == 0xff1b) {
            code = SDLK_ESCAPE;
        } else if (keysym == 0xffc8) {
            code = SDLK_F11;
        } else if (keysym >= 0x20 && keysym < 0x7f) {
            code = static_cast<SDL_Keycode>(std::tolower(static_cast<int>(keysym)));
        }
        if (code == SDLK_UNKNOWN) return;
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(window_);
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = code;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(code);
        SDL_PushEvent(&e);
    }

    // Loads the web engine's module on another thread: its libraries' loading and
    // relocation stay off the event thread and after the first frame.
    void loadWebModule() {
        if (webModule_.valid() || webTried_) return;
        webModule_ = std::async(std::launch::async, [] {
            return platform::webview::loadModule(webModuleCandidates());
        });
    }

    // Starts the web engine in the game's X11 window once its module is loaded (with
    // `wait`, waits for it), or says once on stderr why there is none.
    void finishWebViews(bool wait) {
        if (webTried_ || !options_.webViews) return;
        loadWebModule();
        if (!wait && webModule_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        webTried_ = true;
        backend_->setWebViewsPending(nullptr);
        finishOwnSite();
        platform::webview::Module module = webModule_.get();
        platform::webview::WebKitDef def;
        def.parentWindow = backend_->x11Window();
        if (!backend_->saveFolder().empty()) def.dataFolder = backend_->saveFolder() / "web";
        def.timeScale = options_.timeScale;
        def.log = webLog_;
        def.key = [this](std::uint32_t keysym) { forwardKey(keysym); };
        std::string why = def.parentWindow ? module.error : "the window is not on X11";
        if (def.parentWindow && module.start)
            webOwned_.reset(module.start(def, backend_->events(), why));
        if (!webOwned_) {
            std::fprintf(stderr, "mirudan: no web views (%s): the ads show nothing\n", why.c_str());
            return;
        }
        web_ = webOwned_.get();
        for (const auto& [pem, host] : trusted_) web_->trustCertificate(pem, host);
        backend_->setWebViews(web_);
    }

    // The site the ads and links point at: --site-host, else the build's, else our own
    // copy of it on loopback, with a certificate only our views trust. Its socket is
    // made here, so its address is known at once; the site itself starts after the first
    // frame (startOwnSite), since only the ads load from it.
    std::string startSite(platform::sdl::Backend& backend) {
        if (!options_.siteHost.empty()) {
            if (!options_.siteCertPem.empty()) {
                // The host without its port: certificates are trusted per host.
                std::string host = options_.siteHost;
                if (host.front() == '[') {
                    host = host.substr(1, host.find(']') - 1);
                } else if (host.find(':') != std::string::npos) {
                    host = host.substr(0, host.find(':'));
                }
                trusted_.emplace_back(options_.siteCertPem, host);
            }
            return options_.siteHost;
        }
        if (std::string(MIRUDAN_BUILD_SITE_HOST) != "") return MIRUDAN_BUILD_SITE_HOST;
        if (!startsOwnSite(options_)) return game::Settings{}.siteHost;
        site::LoopbackSocket socket = site::listenOnLoopback();
        if (socket.fd < 0) {
            saySiteFailed(socket.error);
            return game::Settings{}.siteHost;
        }
        siteSocket_ = socket.fd;
        std::string host = "127.0.0.1:" + std::to_string(socket.port);
        // The system's browser trusts neither our certificate nor an address that ends
        // with the game: links to our own copy go to the public site.
        backend.setOwnSite(host, game::Settings{}.siteHost);
        return host;
    }
    // Our own copy of the site as it started: the server, or why there is none.
    struct OwnSite {
        std::unique_ptr<site::OwnSite> server;
        std::string error;
    };
    // Starts our own copy on another thread: its module (OpenSSL's loading and
    // relocation), its certificate and its server, serving the socket made before.
    void startOwnSite() {
        if (siteSocket_ < 0) return;
        std::filesystem::path certDir =
            backend_->saveFolder().empty() ? std::filesystem::temp_directory_path() / "mirudan-site"
                                           : backend_->saveFolder() / "site";
        int socket = std::exchange(siteSocket_, -1);
        ownSiteStart_ = std::async(std::launch::async, [socket, certDir, root = siteFolder()] {
            OwnSite own;
            const site::SiteModule module = site::loadSiteModule(siteModuleCandidates());
            if (!module.start) {
                ::close(socket);
                own.error = module.error;
                return own;
            }
            site::OwnSiteDef def;
            def.root = root;
            def.certificateFolder = certDir;
            def.listeningSocket = socket;
            std::string warning;
            own.server.reset(module.start(def, warning, own.error));
            if (!warning.empty()) std::fprintf(stderr, "mirudan: %s\n", warning.c_str());
            return own;
        });
    }
    // Waits for our own copy to have started (starting it first if it has not). The web
    // views trust its certificate; without it the ads go to the public site, which the
    // game's ads read from their settings after asking whether views are available, that
    // is after this.
    void finishOwnSite() {
        startOwnSite();
        if (!ownSiteStart_.valid()) return;
        OwnSite own = ownSiteStart_.get();
        ownSite_ = std::move(own.server);
        if (ownSite_) {
            trusted_.emplace_back(ownSite_->certificatePem(), "127.0.0.1");
            return;
        }
        saySiteFailed(own.error);
        if (game_) game_->context().settings.adHost.clear();
    }
    static void saySiteFailed(const std::string& why) {
        std::fprintf(stderr,
                     "mirudan: the game's own site does not start (%s): ads and links go to %s\n",
                     why.c_str(), game::Settings{}.siteHost.c_str());
    }

    // The site's pages: the last content folder that has a site/ folder, else the source
    // tree's.
    std::filesystem::path siteFolder() const {
        for (auto it = options_.contentDirs.rbegin(); it != options_.contentDirs.rend(); ++it) {
            std::error_code ec;
            if (std::filesystem::is_directory(*it / "site", ec)) return *it / "site";
        }
        return std::filesystem::path(MIRUDAN_CONTENT_DIR) / "site";
    }

    ~DesktopGame() {
        if (present_)
            present_.reset();  // with its renderer
        else if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
    }

private:
    double elapsedMs() const {
        return static_cast<double>(SDL_GetPerformanceCounter() - start_) * 1000.0 /
               static_cast<double>(SDL_GetPerformanceFrequency());
    }

    render::Letterbox letterbox() const {
        return backend_->letterbox();
    }

    void handle(const SDL_Event& e) {
        platform::sdl::EventOutcome outcome = backend_->processEvent(e, game_->scene());
        if (present_ && e.type == SDL_WINDOWEVENT) {
            // Our image still holds the picture: an exposed window gets it again whole.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                outcome.fullRedraw = false;
                exposed_ = true;
            }
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) syncPresentSize();
        }
        if (outcome.quit) running_ = false;
        if (outcome.fullRedraw) fullRedraw_ = true;
        if (outcome.redraw) dirty_ = true;
    }

    static SDL_Rect pixelRect(const base::Rect& r) {
        int x0 = static_cast<int>(std::floor(r.left)), y0 = static_cast<int>(std::floor(r.top));
        int x1 = static_cast<int>(std::ceil(r.right)), y1 = static_cast<int>(std::ceil(r.bottom));
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // Our image follows the window's size; when it cannot, SDL's path takes over for good.
    void syncPresentSize() {
        if (!present_) return;
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window_, &w, &h);
        if (w == present_->width() && h == present_->height() && present_->healthy()) return;
        if (painter_) painter_->setRenderer(nullptr);  // its text goes with the old renderer
        if (present_->healthy() && present_->resize(w, h)) {
            renderer_ = present_->renderer();
        } else {
            present_.reset();
            renderer_ = sdlSoftwareRenderer();
            if (!renderer_) {
                std::fprintf(stderr, "mirudan: cannot draw in the window: %s\n", SDL_GetError());
                running_ = false;
                return;
            }
        }
        if (painter_) painter_->setRenderer(renderer_);
        backend_->setWindow(window_, renderer_);
        fullRedraw_ = true;
    }

    // A GPU redraws the whole frame. The software renderer keeps the window's pixels
    // between frames, so it redraws only what changed, as the Flash player did. A frame
    // that shows what the last one showed costs nothing. Returns whether it presented.
    bool draw() {
        const std::uint64_t look = game_->scene().lookRevision();
        const bool notice = noticeShowing();
        syncPresentSize();
        if (!renderer_) return false;
        const bool exposed = exposed_;
        exposed_ = false;
        if (!fullRedraw_ && drawnLook_ && *drawnLook_ == look && drawnNotice_ == notice) {
            if (!exposed) return false;
            present_->waitUntilRead();
            present_->send(nullptr, 0);
            return true;
        }
        // The server may still be reading the last frame's pixels.
        if (present_) present_->waitUntilRead();
        drawnLook_ = look;
        drawnNotice_ = notice;
        render::Letterbox box = letterbox();
        base::Rect stageArea{std::round(box.left), std::round(box.top),
                             std::round(box.left + box.stageWidth * box.scale),
                             std::round(box.top + box.stageHeight * box.scale)};
        // The list is kept from frame to frame: the builder lists again what changed.
        if (const clip::Clip* root = game_->scene().root())
            builder_.build(*root, box.stageToPixels(), list_);
        else
            list_.clear();
        if (notice) render::addUnsavedNotice(builder_, box.stageToPixels(), list_);
        painter_->prepare(list_);
        if (retained_)
            painter_->setPixelTarget(present_ ? present_->surface()
                                              : SDL_GetWindowSurface(window_));
        std::vector<base::Rect> regions;
        const bool whole = fullRedraw_;
        if (retained_) {
            if (fullRedraw_) {
                diff_.reset();
                SDL_RenderSetClipRect(renderer_, nullptr);
                SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
                SDL_RenderClear(renderer_);
            }
            regions = diff_.update(list_, stageArea);
        } else {
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            regions = {stageArea};
        }
        fullRedraw_ = false;
        for (const base::Rect& region : regions) {
            SDL_Rect r = pixelRect(region);
            SDL_RenderSetClipRect(renderer_, &r);
            // Into the window's pixels the painter lays the white (or its backdrop) itself.
            if (!retained_ || !painter_->hasPixelTarget()) {
                // A plain fill: in the blend mode SDL blends it pixel by pixel, far slower.
                SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
                SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
                SDL_RenderFillRect(renderer_, &r);
            }
            painter_->draw(list_, retained_ ? &region : nullptr);
        }
        SDL_RenderSetClipRect(renderer_, nullptr);
        const bool present = !retained_ || !regions.empty() || exposed;
        if (present && retained_ && (present_ || !whole)) {
            // Only the rectangles redrawn go to the window system (ours sends the whole
            // image when given none).
            SDL_RenderFlush(renderer_);
            rects_.clear();
            if (!whole && !exposed)
                for (const base::Rect& region : regions) rects_.push_back(pixelRect(region));
            if (present_)
                present_->send(rects_.data(), static_cast<int>(rects_.size()));
            else
                SDL_UpdateWindowSurfaceRects(window_, rects_.data(),
                                             static_cast<int>(rects_.size()));
        } else if (present) {
            SDL_RenderPresent(renderer_);
        }
        painter_->endFrame();
        return present;
    }

    // The title's first frame repaints the whole window and renders all its texts. While
    // the opening plays, in the time it leaves before a tick, a copy of the title without
    // its game logic is listed, its texts are rendered and its backdrop is painted, one
    // step a pass, so that frame finds them ready. What the game's logic shows otherwise
    // is made on that frame as before; nothing is drawn differently.
    enum class Rehearsal { Waiting, Listed, Rendered, Done };
    void rehearseTitle(double msToTick) {
        if (rehearsal_ == Rehearsal::Done) return;
        const clip::Clip* root = game_->scene().root();
        const clip::ClipDef* def = content_->library.find(content_->settings.root);
        const auto titleFrame = def ? def->frameOf("title") : std::nullopt;
        const double scale = letterbox().scale;
        if (!root || !titleFrame || root->currentFrame() >= *titleFrame) {
            // The title is here (or there is none): whatever was not used goes.
            rehearsal_ = Rehearsal::Done;
            rehearsalList_ = {};
            painter_->forgetAhead();
            return;
        }
        // A step runs only when the tick is well away, and the meshes are there to list.
        constexpr double kStepRoomMs = 9;
        if (msToTick < kStepRoomMs || !builder_.warmUpDone()) return;
        if (rehearsal_ != Rehearsal::Waiting && scale != rehearsedScale_)
            rehearsal_ = Rehearsal::Waiting;  // the window changed size: again
        switch (rehearsal_) {
            case Rehearsal::Waiting:
                render::listAhead(builder_, content_->library, content_->settings.root, *titleFrame,
                                  content_->settings.stageWidth, content_->settings.stageHeight,
                                  letterbox().stageToPixels(), rehearsalList_);
                rehearsedScale_ = scale;
                rehearsal_ = Rehearsal::Listed;
                break;
            case Rehearsal::Listed:
                painter_->renderTextsAhead(rehearsalList_);
                rehearsal_ = Rehearsal::Rendered;
                break;
            case Rehearsal::Rendered:
                if (retained_) painter_->paintBackdropAhead(rehearsalList_);
                rehearsalList_ = {};
                rehearsal_ = Rehearsal::Done;
                break;
            case Rehearsal::Done:
                break;
        }
    }

    // Once per launch, for a few seconds: the player's progress is not reaching the disk
    // (stderr says why). The game goes on as before.
    void checkUnsaved() {
        bool showing = noticeShowing();
        if (noticeFrom_ < 0 && backend_->progressUnsaved()) noticeFrom_ = elapsedMs();
        if (showing != noticeShowing()) dirty_ = true;
    }
    bool noticeShowing() const {
        return noticeFrom_ >= 0 && elapsedMs() - noticeFrom_ < render::kUnsavedNoticeMs;
    }

    int loop() {
        clip::TickClockDef tickDef;
        tickDef.frameRate = std::max(1, content_->settings.frameRate);
        clip::TickClock clock(tickDef);
        clip::TickHooks hooks;
        hooks.stopped = [this] { return backend_->quitRequested(); };
        start_ = SDL_GetPerformanceCounter();
        running_ = true;
        const double perMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
        // Tests may run game time faster than wall time.
        const double scale = options_.timeScale;
        auto gameMs = [&] { return elapsedMs() * scale; };
        platform::sdl::EventWait events(window_);
        while (running_ && !backend_->quitRequested()) {
            SDL_Event e;
            // Sleep until the next tick is due or an event comes. The wait never outlasts a
            // tick (so the web engine's work is picked up at least once a tick), and another
            // thread can end it early by pushing an SDL event.
            const double wakeMs =
                elapsedMs() + std::max(0.0, clock.msUntilNextTick(gameMs())) / scale;
            const Uint64 nextTick = start_ + static_cast<Uint64>(std::ceil(wakeMs * perMs));
            const bool woken = events.until(dirty_ ? 0 : nextTick, e);
            const double passStart = elapsedMs();
            if (woken) handle(e);
            while (running_ && !backend_->quitRequested() && events.next(e)) handle(e);
            fitToFrame();
            if (!running_ || backend_->quitRequested()) break;
            if (web_) {
                // The engine's signals, each as one game event, on this thread.
                render::Letterbox box = letterbox();
                web_->place({box.scale, box.left, box.top});
                web_->pump([this] { game_->scene().endOfEvent(); });
                if (backend_->quitRequested()) break;
            }
            if (bench_.active()) {
                bench_.beforePass(game_->scene());
                game_->scene().endOfEvent();
            }

            long long ran = clip::runDueTicks(game_->scene(), clock, gameMs(), hooks);
            if (ran > 0 && webLog_) {
                double now = elapsedMs();
                if (lastTickPassMs_ >= 0) tickPassGaps_.push_back(now - lastTickPassMs_);
                lastTickPassMs_ = now;
            }
            if (backend_->quitRequested()) break;
            checkUnsaved();
            bool drew = false;
            if (ran > 0 || dirty_) {
                drew = draw();
                dirty_ = false;
            }
            // The first frame is out: our own site and the web engine's module start
            // meanwhile.
            if (drew && options_.webViews) {
                startOwnSite();
                loadWebModule();
            }
            if (drawnLook_) rehearseTitle(std::max(0.0, clock.msUntilNextTick(gameMs())) / scale);
            if (webModule_.valid()) finishWebViews(false);
            if (bench_.active() &&
                !bench_.afterPass(game_->scene(), drew, elapsedMs() - passStart, ran))
                running_ = false;
        }
        return 0;
    }

    const content::Content* content_ = nullptr;
    const Options& options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    platform::sdl::Backend* backend_ = nullptr;
    platform::webview::EngineViews* web_ = nullptr;
    std::unique_ptr<platform::webview::EngineViews> webOwned_;
    std::future<platform::webview::Module> webModule_;  // loading after the first frame
    bool webTried_ = false;
    // Certificates the views trust once they start: (PEM, host).
    std::vector<std::pair<std::string, std::string>> trusted_;
    int siteSocket_ = -1;  // our own site's, until the site takes it
    std::future<OwnSite> ownSiteStart_;
    std::unique_ptr<site::OwnSite> ownSite_;
    std::FILE* webLog_ = nullptr;
    std::vector<double> tickPassGaps_;
    double lastTickPassMs_ = -1;
    game::Game* game_ = nullptr;
    render::Painter* painter_ = nullptr;
    render::DrawListBuilder builder_;
    render::FrameDiff diff_;
    bool fitPending_ = false;  // the default window still waits for its frame
    Uint64 fitUntil_ = 0;
    bool retained_ = false;  // the software renderer: redraw only what changed
    std::unique_ptr<platform::sdl::X11Present> present_;  // null: SDL presents
    bool exposed_ = false;  // the window system lost the window's pixels
    std::vector<SDL_Rect> rects_;
    bool fullRedraw_ = true;
    render::DrawList list_;
    Rehearsal rehearsal_ = Rehearsal::Waiting;
    render::DrawList rehearsalList_;
    double rehearsedScale_ = 0;
    Uint64 start_ = 0;
    bool running_ = false;
    bool dirty_ = true;
    double noticeFrom_ = -1;                  // when the unsaved-progress notice appeared
    bool drawnNotice_ = false;                // whether the last frame drawn showed it
    std::optional<std::uint64_t> drawnLook_;  // the scene's look when last drawn
    desktop::BenchDriver bench_;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (auto code = parse(argc, argv, options)) return *code;
    if (options.shot) {
        auto content = desktop::loadContent(options.contentDirs, std::cerr);
        if (!content) return 3;
        return desktop::takeScreenshot(*content, *options.shot, std::cerr);
    }
    // The content, then its fonts (the cut copies when they cover the content), load while
    // SDL and the window start.
    struct Loaded {
        std::optional<content::Content> content;
        std::string errors;
        render::Fonts fonts;
        FirstFrame first;  // made ahead when the window's size is given
    };
    // SDL's start on X11 opens an input method, which reads the locale's whole compose
    // table (thousands of lines, a character at a time: about 7 ms before the first frame)
    // for text input the game never asks for: while SDL starts it finds an empty one. A
    // table the player named is kept. Set before any other thread of ours runs, cleared
    // once none does again.
    const bool quietCompose = std::getenv("XCOMPOSEFILE") == nullptr;
    if (quietCompose) setenv("XCOMPOSEFILE", "/dev/null", 1);
    auto loading = std::async(std::launch::async, [&options] {
        std::ostringstream errors;
        const double from = desktop::wallSeconds();
        content::CacheUse use{};
        Loaded loaded{desktop::loadContent(options.contentDirs, errors, &use), {}, {}};
        if (options.bench.kind != desktop::BenchKind::None) {
            std::printf("content-load-ms %.1f\n", (desktop::wallSeconds() - from) * 1e3);
            std::printf("content-cache-read %d\n", use == content::CacheUse::Read ? 1 : 0);
        }
        loaded.errors = errors.str();
        if (loaded.content) {
            const double fontsFrom = desktop::wallSeconds();
            loaded.fonts = render::Fonts::open(loaded.content->settings.font,
                                               data::findDataDir("fonts", MIRUDAN_FONT_DIR),
                                               render::charactersShown(loaded.content->library));
            if (options.bench.kind != desktop::BenchKind::None) {
                std::printf("fonts-open-ms %.1f\n", (desktop::wallSeconds() - fontsFrom) * 1e3);
                std::printf("fonts-cut %d\n", loaded.fonts.cut ? 1 : 0);
            }
        }
        if (loaded.content && options.width > 0)
            loaded.first =
                firstFrameAhead(*loaded.content, loaded.fonts, options.width, options.height);
        return loaded;
    });

    // The audio category is read when the audio device opens: set it first, in full.
    SDL_SetHint(SDL_HINT_AUDIO_CATEGORY, "AVAudioSessionCategoryAmbient");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    bool driverAsked = std::getenv("SDL_VIDEODRIVER") != nullptr;
    bool started;
    {
        // The video drivers SDL tries on the way say why they cannot start on stderr
        // (Wayland without a session, for one); the line below says it for them.
        QuietStderr quiet(!driverAsked);
        started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }
    if (!started && driverAsked) {
        std::fprintf(stderr, "mirudan: cannot start SDL video: %s\n", SDL_GetError());
        loading.wait();
        return 1;
    }
    if (!started || noDisplay(SDL_GetCurrentVideoDriver(), driverAsked)) {
        std::fprintf(stderr, "%s\n", kNoDisplay);
        if (started) SDL_Quit();
        loading.wait();
        return 1;
    }
    int code = 0;
    {
        DesktopGame game(options);
        bool windowOpen = game.openWindow();
        Loaded loaded = loading.get();
        // What the game starts from here on (the web engine, the browser for a link) gets
        // the player's compose table.
        if (quietCompose) unsetenv("XCOMPOSEFILE");
        std::cerr << loaded.errors;
        if (!loaded.content)
            code = 3;
        else
            code = windowOpen
                       ? game.run(*loaded.content, std::move(loaded.fonts), std::move(loaded.first))
                       : 1;
    }
    SDL_Quit();
    return code;
}
