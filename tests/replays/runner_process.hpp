// SPDX-License-Identifier: MIT
#pragma once

// Runs the headless runner as a program on a script, the way CI and people run it.

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace replays {

struct RunnerOutput {
    int exitCode = -1;
    std::vector<std::string> trace;  ///< stdout, one line each
    std::string errors;              ///< stderr
    /// The last "state" line's state, if the script printed one.
    [[nodiscard]] std::optional<nlohmann::json> lastState() const {
        for (auto it = trace.rbegin(); it != trace.rend(); ++it) {
            auto j = nlohmann::json::parse(*it, nullptr, false);
            if (!j.is_discarded() && j.value("ev", "") == "state") return j["state"];
        }
        return std::nullopt;
    }
};

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// Plays `script` with `mirudan-run [args]`.
inline RunnerOutput runScript(const std::string& script, const std::string& args = "") {
    namespace fs = std::filesystem;
    static int serial = 0;
    const fs::path base =
        fs::temp_directory_path() /
        ("mirudan-replay-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    std::ofstream(base.string() + ".txt", std::ios::binary) << script;
    const std::string cmd = std::string("'") + MIRUDAN_RUNNER + "' " + args + " '" + base.string() +
                            ".txt' > '" + base.string() + ".out' 2> '" + base.string() + ".err'";
    const int status = std::system(cmd.c_str());
    RunnerOutput out;
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(readText(base.string() + ".out"));
    for (std::string line; std::getline(lines, line);) out.trace.push_back(line);
    out.errors = readText(base.string() + ".err");
    for (const char* ext : {".txt", ".out", ".err"}) fs::remove(base.string() + ext);
    return out;
}

}  // namespace replays
