// SPDX-License-Identifier: MIT
// mirudan-render: draws a clip definition at a frame, a screen of the running game
// after a script, or a contact sheet of every screen and window, to PNG. Headless:
// the software renderer, no window. See docs/desktop.md.

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "clip/scene.hpp"
#include "data_dirs.hpp"
#include "main/runner/script.hpp"
#include "main/runner/session.hpp"
#include "painter.hpp"
#include "screen_tour.hpp"
#include "shot.hpp"

namespace {

const char* kUsage =
    "usage:\n"
    "  mirudan-render clip ID OUT.png [--frame N] [--scale S | --size N] [--prop KEY=VALUE]...\n"
    "      one clip definition on its own, at frame N (default 1), framed by its bounds;\n"
    "      with --size N, its bounds fill an N x N picture with no margin (icons)\n"
    "  mirudan-render screen OUT.png [--script FILE] [--after N] [--scale S]\n"
    "      the stage of the running game after a headless-runner script and N ticks\n"
    "  mirudan-render --contact-sheet OUT.png [--scale S]\n"
    "      every screen and window in a grid with captions (default scale 0.5)\n"
    "options for all: --content DIR (repeatable; default: the installed content, else the\n"
    "  source tree's)\n";

int usageError(const std::string& message) {
    std::cerr << "mirudan-render: " << message << "\n" << kUsage;
    return 2;
}

std::optional<double> number(const std::string& text) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

struct Picture {
    std::string caption;
    SDL_Surface* surface = nullptr;
};

SDL_Surface* captionSurface(TTF_Font* font, const std::string& text) {
    if (!font) return nullptr;
    return TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{40, 30, 20, 255});
}

int contactSheet(const content::Content& content, const std::string& out, double scale) {
    const auto& settings = content.settings;
    platform::headless::Backend backend(platform::headless::BackendDef{.appId = MIRUDAN_APP_ID});
    backend.setStageSize({settings.stageWidth, settings.stageHeight});
    backend.trace().keepLines(false);
    runner::Session session(content.library, backend,
                            runner::SessionDef{.frameRate = static_cast<double>(settings.frameRate),
                                               .stageWidth = settings.stageWidth,
                                               .stageHeight = settings.stageHeight});
    std::vector<Picture> pictures;
    bool drawn = true;
    std::ostringstream walkErrors;
    bool walked = desktop::walkScreens(session, walkErrors, [&](const std::string& caption) {
        SDL_Surface* surface =
            render::renderToSurface(*session.scene().root(), settings.stageWidth,
                                    settings.stageHeight, scale, 4, settings.font);
        if (!surface) {
            std::cerr << "mirudan-render: cannot draw '" << caption << "': " << SDL_GetError()
                      << "\n";
            drawn = false;
            return false;
        }
        pictures.push_back({caption, surface});
        return true;
    });
    if (!walked) std::cerr << "mirudan-render: " << walkErrors.str();
    if (!walked || !drawn || pictures.empty()) return 1;
    // The grid: four across, each picture with its caption under it.
    const int columns = 4, pad = 16, captionH = 34;
    const int cellW = pictures.front().surface->w, cellH = pictures.front().surface->h;
    const int rows = static_cast<int>((pictures.size() + columns - 1) / columns);
    const int sheetW = pad + columns * (cellW + pad),
              sheetH = pad + rows * (cellH + captionH + pad);
    SDL_Surface* sheet =
        SDL_CreateRGBSurfaceWithFormat(0, sheetW, sheetH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!sheet) return 1;
    SDL_FillRect(sheet, nullptr, SDL_MapRGBA(sheet->format, 236, 230, 220, 255));
    bool ttf = TTF_WasInit() || TTF_Init() == 0;
    TTF_Font* font = ttf ? TTF_OpenFontIndex(settings.font.c_str(), 18, 0) : nullptr;
    if (!font)
        std::cerr << "mirudan-render: captions left out: cannot open font '" << settings.font
                  << "'\n";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        SDL_Rect at{pad + col * (cellW + pad), pad + row * (cellH + captionH + pad), cellW, cellH};
        SDL_BlitSurface(pictures[i].surface, nullptr, sheet, &at);
        if (SDL_Surface* caption = captionSurface(font, pictures[i].caption)) {
            SDL_Rect c{at.x, at.y + cellH + 6, caption->w, caption->h};
            SDL_BlitSurface(caption, nullptr, sheet, &c);
            SDL_FreeSurface(caption);
        }
        SDL_FreeSurface(pictures[i].surface);
    }
    if (font) TTF_CloseFont(font);
    bool ok = render::savePng(sheet, out);
    SDL_FreeSurface(sheet);
    return ok ? 0 : 1;
}

int drawClip(const content::Content& content, const std::string& id, int frame, double scale,
             std::optional<int> size, const std::map<std::string, std::string>& props,
             const std::string& out) {
    clip::Library library = content.library;
    const clip::ClipDef* def = library.find(id);
    if (!def) {
        std::cerr << "mirudan-render: no clip definition '" << id << "' in the content\n";
        return 1;
    }
    if (frame < 1 || frame > def->frameCount) {
        std::cerr << "mirudan-render: clip '" << id << "' has frames 1 to " << def->frameCount
                  << ", not " << frame << "\n";
        return 1;
    }
    // Props go on a wrapper's instance, where a placed clip would get them.
    library.add(
        clip::ClipDef{.id = "mirudan-render:frame",
                      .layers = {clip::Layer{.name = "it", .clipDef = id, .props = props}}});
    clip::Scene scene(library, [](clip::Clip&) { return nullptr; });
    clip::Clip& wrapper = scene.createRoot("mirudan-render:frame");
    clip::Clip* it = wrapper.child("it");
    if (!it) {
        std::cerr << "mirudan-render: clip '" << id << "' could not be created\n";
        return 1;
    }
    it->gotoAndStop(frame);
    base::Rect bounds = it->worldBounds();
    if (bounds.empty()) bounds = base::Rect{-1, -1, 1, 1};
    const double margin = 8 / scale;
    base::Rect area{bounds.left - margin, bounds.top - margin, bounds.right + margin,
                    bounds.bottom + margin};
    if (size) {
        // An icon: the bounds fill a square of `size` pixels, centred, with no margin.
        double side = std::max(bounds.width(), bounds.height());
        double cx = (bounds.left + bounds.right) / 2, cy = (bounds.top + bounds.bottom) / 2;
        area = base::Rect{cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2};
        scale = *size / side;
    }
    SDL_Surface* surface = render::renderAreaToSurface(
        wrapper, area, scale, 4, content.settings.font, SDL_Color{0, 0, 0, 0});
    if (!surface) {
        std::cerr << "mirudan-render: cannot draw: " << SDL_GetError() << "\n";
        return 1;
    }
    bool ok = render::savePng(surface, out);
    SDL_FreeSurface(surface);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usageError("nothing to do");
    std::vector<std::filesystem::path> contentDirs;
    std::string mode, out, id, script;
    std::optional<double> scale;
    long long after = 0;
    int frame = 1;
    std::optional<int> size;
    std::map<std::string, std::string> props;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "--version") {
            std::cout << "mirudan-render " << MIRUDAN_VERSION << "\n";
            return 0;
        }
        if (a == "--contact-sheet" || a == "--content" || a == "--scale" || a == "--frame" ||
            a == "--after" || a == "--script" || a == "--prop" || a == "--size") {
            auto v = value();
            if (!v) return usageError("'" + a + "' needs a value");
            if (a == "--contact-sheet") {
                mode = "sheet";
                out = *v;
            } else if (a == "--content") {
                contentDirs.emplace_back(*v);
            } else if (a == "--script") {
                script = *v;
            } else if (a == "--prop") {
                auto eq = v->find('=');
                if (eq == std::string::npos || eq == 0)
                    return usageError("'--prop' wants KEY=VALUE, got '" + *v + "'");
                props[v->substr(0, eq)] = v->substr(eq + 1);
            } else {
                auto n = number(*v);
                if (!n) return usageError("'" + a + "' wants a number, got '" + *v + "'");
                if (a == "--scale") {
                    if (!(*n > 0 && *n <= 8))
                        return usageError("'--scale' wants a number above 0 and up to 8");
                    scale = *n;
                }
                if (a == "--size") {
                    if (*n < 1 || *n > 2048 || *n != std::floor(*n))
                        return usageError("'--size' wants a whole number of pixels from 1 to 2048");
                    size = static_cast<int>(*n);
                }
                if (a == "--frame") {
                    if (*n < 1 || *n != std::floor(*n))
                        return usageError("'--frame' wants a frame number from 1");
                    frame = static_cast<int>(*n);
                }
                if (a == "--after") {
                    if (*n < 0 || *n != std::floor(*n))
                        return usageError("'--after' wants a whole number of ticks");
                    after = static_cast<long long>(*n);
                }
            }
            continue;
        }
        if (a.size() > 1 && a[0] == '-') return usageError("unknown option '" + a + "'");
        positional.push_back(a);
    }
    if (mode.empty()) {
        if (positional.empty()) return usageError("say 'clip', 'screen' or '--contact-sheet'");
        mode = positional[0];
        if (mode == "clip") {
            if (positional.size() != 3) return usageError("'clip' wants ID and OUT.png");
            id = positional[1];
            out = positional[2];
        } else if (mode == "screen") {
            if (positional.size() != 2) return usageError("'screen' wants OUT.png");
            out = positional[1];
        } else {
            return usageError("unknown mode '" + mode + "'");
        }
    } else if (!positional.empty()) {
        return usageError("unexpected '" + positional[0] + "' with --contact-sheet");
    }
    if (contentDirs.empty())
        contentDirs.push_back(data::findDataDir("content", MIRUDAN_CONTENT_DIR));
    auto content = desktop::loadContent(contentDirs, std::cerr);
    if (!content) return 3;
    if (mode == "sheet") return contactSheet(*content, out, scale.value_or(0.5));
    if (mode == "clip") return drawClip(*content, id, frame, scale.value_or(1), size, props, out);
    return desktop::takeScreenshot(
        *content, desktop::ShotDef{out, script, after, scale.value_or(1), 4}, std::cerr);
}
