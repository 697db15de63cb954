// SPDX-License-Identifier: MIT
#include "data_dirs.hpp"

#include <system_error>

#ifdef MIRUDAN_DATA_DIRS_SDL
#include <SDL.h>
#endif

namespace data {

std::filesystem::path executableDir() {
#ifdef MIRUDAN_DATA_DIRS_SDL
    if (char* base = SDL_GetBasePath()) {
        std::filesystem::path dir = base;
        SDL_free(base);
        return dir;
    }
    return {};
#else
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : exe.parent_path();
#endif
}

std::filesystem::path findDataDir(std::string_view what, const std::filesystem::path& fallback) {
    std::filesystem::path base = executableDir();
    if (!base.empty()) {
        std::error_code ec;
        for (const auto& dir : {base / ".." / "share" / "mirudan" / what, base / what}) {
            if (std::filesystem::is_directory(dir, ec))
                return std::filesystem::weakly_canonical(dir, ec);
        }
    }
    return fallback;
}

}  // namespace data
