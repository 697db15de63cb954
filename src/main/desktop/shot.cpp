// SPDX-License-Identifier: MIT
#include "shot.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "content/compact.hpp"
#include "game/controllers.hpp"
#include "main/runner/script.hpp"
#include "main/runner/session.hpp"
#include "painter.hpp"

namespace desktop {

std::filesystem::path contentCacheFile(const std::vector<std::filesystem::path>& dirs) {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::filesystem::path(home) / ".cache";
    else
        return {};
    content::Hasher h;
    for (const auto& dir : dirs) {
        std::error_code ec;
        auto full = std::filesystem::absolute(dir, ec);
        h.add((ec ? dir : full).lexically_normal().string());
    }
    char name[40];
    std::snprintf(name, sizeof name, "content-%016llx.bin",
                  static_cast<unsigned long long>(h.value()));
    return base / "mirudan" / name;
}

std::optional<content::Content> loadContent(const std::vector<std::filesystem::path>& dirs,
                                            std::ostream& err, content::CacheUse* use) {
    auto cache = contentCacheFile(dirs);
    auto loaded = cache.empty()
                      ? content::loadDirectories(dirs, game::checkControllers)
                      : content::loadDirectoriesCached(dirs, game::checkControllers, cache, use);
    if (cache.empty() && use) *use = content::CacheUse::NotWritten;
    if (!loaded.ok()) {
        for (const auto& e : loaded.errors) err << e.format() << "\n";
        if (loaded.errors.empty()) err << "mirudan: the content could not be loaded\n";
        return std::nullopt;
    }
    return std::move(loaded.content);
}

int takeScreenshot(const content::Content& content, const ShotDef& def, std::ostream& err) {
    const auto& settings = content.settings;
    runner::Script script;
    if (!def.script.empty()) {
        std::ifstream in(def.script, std::ios::binary);
        if (!in) {
            err << "mirudan: cannot read the script '" << def.script.string() << "'\n";
            return 2;
        }
        std::string text(std::istreambuf_iterator<char>(in), {});
        script = runner::parseScript(text, def.script.string());
        if (script.error) {
            err << *script.error << "\n";
            return 2;
        }
    }
    try {
        platform::headless::Backend backend(
            platform::headless::BackendDef{.appId = MIRUDAN_APP_ID});
        backend.setStageSize({settings.stageWidth, settings.stageHeight});
        backend.trace().keepLines(false);
        runner::Session session(
            content.library, backend,
            runner::SessionDef{.frameRate = static_cast<double>(settings.frameRate),
                               .stageWidth = settings.stageWidth,
                               .stageHeight = settings.stageHeight});
        if (!script.commands.empty()) {
            runner::ScriptRunner player(session, err);
            if (player.run(script) != runner::Outcome::Done) return 1;
        }
        if (!session.started()) session.start();
        session.advanceTicks(def.afterTicks);
        const clip::Clip* root = session.scene().root();
        if (!root) {
            err << "mirudan: nothing to draw: the game has no root clip\n";
            return 1;
        }
        SDL_Surface* surface =
            render::renderToSurface(*root, settings.stageWidth, settings.stageHeight, def.scale,
                                    def.supersample, settings.font);
        if (!surface) {
            err << "mirudan: cannot draw the picture: " << SDL_GetError() << "\n";
            return 1;
        }
        bool ok = render::savePng(surface, def.out.string());
        SDL_FreeSurface(surface);
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        err << "mirudan: internal error: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace desktop
