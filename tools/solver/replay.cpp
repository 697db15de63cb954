// SPDX-License-Identifier: MIT
#include "replay.hpp"

#include <charconv>
#include <cstdio>
#include <sstream>

#include "stage_hash.hpp"

namespace solver {

namespace {

std::string number(double v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc{} ? std::string(buf, end) : std::to_string(v);
}

std::string headerPrefix(int stage) {
    return "# stage " + std::to_string(stage) + " content ";
}

}  // namespace

std::string replayFileName(int stage) {
    char name[32];
    std::snprintf(name, sizeof name, "stage%02d.txt", stage);
    return name;
}

std::string replayScript(int stage, const std::string& hash, const Run& run, int frameRate,
                         double maxStep) {
    std::ostringstream out;
    const std::string n = std::to_string(stage);
    out << "# Stage " << n << " with " << run.stars << (run.stars == 1 ? " star" : " stars")
        << ": the goal at tick " << run.goalTick << ", finger steps of at most " << number(maxStep)
        << " units per tick.\n"
        << "# Made by mirudan-solve; remake it with `mirudan-solve --stage " << n << " --write`.\n"
        << headerPrefix(stage) << hash << "\n"
        << "goto game" << n << "\n"
        << "tap " << number(run.points.front().x) << " " << number(run.points.front().y) << "\n"
        << "press " << number(run.points.front().x) << " " << number(run.points.front().y) << "\n";
    // Before tick k the finger moves to the point that tick k + 1 tests; ticks without a
    // move are run together.
    long long pending = 0;
    auto flush = [&] {
        if (pending > 0) out << "tick " << pending << "\n";
        pending = 0;
    };
    for (std::size_t k = 1; k < run.points.size(); ++k) {
        if (run.points[k] != run.points[k - 1]) {
            flush();
            out << "move " << number(run.points[k].x) << " " << number(run.points[k].y) << "\n";
        }
        ++pending;
    }
    ++pending;  // the goal tick
    flush();
    out << "until label result " << frameRate * 2 + 10 << "\n"
        << "expect result_score " << run.stars << "\n"
        << "expect record stage" << n << " 1\n"
        << "expect record stage" << n << "s " << run.stars << "\n";
    return out.str();
}

std::optional<std::string> replayHash(const std::string& script, int stage) {
    const std::string prefix = headerPrefix(stage);
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        if (!line.empty() && line[0] != '#') break;  // the header ends at the first command
    }
    return std::nullopt;
}

std::optional<std::string> staleReplay(const clip::Library& library, int stage,
                                       const std::string& script, const std::string& shownPath) {
    const std::string remake =
        ": run `mirudan-solve --stage " + std::to_string(stage) + " --write`";
    auto recorded = replayHash(script, stage);
    if (!recorded) {
        return shownPath + " has no '" + headerPrefix(stage) + "...' line for stage " +
               std::to_string(stage) + remake;
    }
    if (*recorded == stageHash(library, stage)) return std::nullopt;
    return "stage " + std::to_string(stage) + " changed since " + shownPath + " was made" + remake;
}

}  // namespace solver
