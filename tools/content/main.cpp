// SPDX-License-Identifier: MIT
// mirudan-content check [DIR...]: loads and validates the content, the controllers'
// needs included; prints every error and exits 1, or a one-line summary and exits 0.
#include <cstdio>
#include <string>
#include <vector>

#include "content/loader.hpp"
#include "data_dirs.hpp"
#include "game/controllers.hpp"

namespace {

constexpr const char* kUsage =
    "usage: mirudan-content check [DIR...]\n"
    "  check   load and validate every content file under DIR (default: the installed\n"
    "          content, else " MIRUDAN_CONTENT_DIR
    ")\n"
    "          with the game's controller requirements; prints each error, exits 1 on any\n";

int check(const std::vector<std::filesystem::path>& dirs) {
    auto result = content::loadDirectories(dirs, &game::checkControllers);
    for (const auto& e : result.errors) std::fprintf(stderr, "%s\n", e.format().c_str());
    if (!result.ok()) return 1;
    std::printf("content ok: %zu clips in %d files\n", result.content->library.all().size(),
                result.content->fileCount);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    if (args[0] != "check") {
        std::fprintf(stderr, "mirudan-content: unknown command '%s'\n%s", args[0].c_str(), kUsage);
        return 2;
    }
    std::vector<std::filesystem::path> dirs(args.begin() + 1, args.end());
    if (dirs.empty()) dirs.push_back(data::findDataDir("content", MIRUDAN_CONTENT_DIR));
    return check(dirs);
}
