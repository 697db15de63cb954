// SPDX-License-Identifier: MIT
#include "report.hpp"

#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

namespace solver {

namespace {

std::string fixed(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string runCell(const Run& run, const Verification& check) {
    if (!run.found) return "none";
    return std::to_string(run.goalTick) + (check.ok ? "" : " (MISMATCH)");
}

std::string windowCell(const StageReport& r, const SearchDef* def) {
    if (!r.allStars.found) return "-";
    const int cap = def ? 2 * def->windowCap + 1 : 0;
    const std::string t = std::to_string(r.metrics.tightestWindow);
    return def && r.metrics.tightestWindow >= cap ? ">=" + t : t;
}

}  // namespace

bool proven(const StageReport& r) {
    return r.error.empty() && r.allStars.found && r.allStarsCheck.ok;
}

std::string reportTable(const std::vector<StageReport>& reports) {
    std::ostringstream out;
    char line[256];
    std::snprintf(line, sizeof line, "%-5s %-7s %-8s %-16s %-16s %-9s %-8s %-6s %s\n", "stage",
                  "cleared", "fastest", "replay @speed", "0 stars", "narrowest", "window", "secs",
                  "notes");
    out << line;
    for (const auto& r : reports) {
        std::string notes = r.error;
        if (notes.empty() && !r.cleared) notes = "no clear found within the tick limit";
        for (const auto* check : {&r.allStarsCheck, &r.noStarsCheck}) {
            if (!check->error.empty()) notes += (notes.empty() ? "" : "; ") + check->error;
        }
        std::string calm = runCell(r.allStars, r.allStarsCheck);
        if (r.allStars.found) calm += " @" + fixed(r.metrics.maxStep, 1);
        std::snprintf(line, sizeof line, "%-5d %-7s %-8s %-16s %-16s %-9s %-8s %-6s %s\n", r.stage,
                      r.cleared ? "yes" : "NO",
                      r.fastest.found ? std::to_string(r.fastest.goalTick).c_str() : "-",
                      calm.c_str(), runCell(r.noStars, r.noStarsCheck).c_str(),
                      r.allStars.found ? fixed(r.metrics.narrowestWidth, 0).c_str() : "-",
                      windowCell(r, nullptr).c_str(), fixed(r.seconds, 1).c_str(), notes.c_str());
        out << line;
    }
    return out.str();
}

std::string reportMarkdown(const std::vector<StageReport>& reports, const SearchDef& def,
                           int frameRate) {
    std::ostringstream out;
    out << "| stage | cleared | fastest three stars (ticks) | replay: goal tick (s) | speed needed "
           "(units/tick) | no stars (ticks) | narrowest width | tightest window (ticks) | proven "
           "|\n"
        << "|---:|:---:|---:|---:|---:|---:|---:|---:|:---:|\n";
    for (const auto& r : reports) {
        auto seconds = [&](int ticks) { return fixed(double(ticks) / frameRate, 1); };
        out << "| " << r.stage << " | " << (r.cleared ? "yes" : "**no**") << " | "
            << (r.fastest.found ? std::to_string(r.fastest.goalTick) : "-") << " | "
            << (r.allStars.found ? std::to_string(r.allStars.goalTick) + " (" +
                                       seconds(r.allStars.goalTick) + ")"
                                 : "**none**")
            << " | " << (r.allStars.found ? fixed(r.metrics.maxStep, 1) : "-") << " | "
            << (r.noStars.found ? std::to_string(r.noStars.goalTick) : "none") << " | "
            << (r.allStars.found ? fixed(r.metrics.narrowestWidth, 0) : "-") << " | "
            << windowCell(r, &def) << " | " << (proven(r) ? "yes" : "**no**") << " |\n";
    }
    return out.str();
}

std::string reportJson(const std::vector<StageReport>& reports, const SearchDef& def,
                       int frameRate) {
    nlohmann::ordered_json stages = nlohmann::ordered_json::array();
    auto runJson = [](const Run& run, const Verification& check) {
        nlohmann::ordered_json j;
        j["found"] = run.found;
        if (run.found) {
            j["goalTick"] = run.goalTick;
            j["stars"] = run.stars;
            j["verified"] = check.ok;
            if (!check.error.empty()) j["mismatch"] = check.error;
        }
        return j;
    };
    for (const auto& r : reports) {
        nlohmann::ordered_json s;
        s["stage"] = r.stage;
        s["hash"] = r.hash;
        s["cleared"] = r.cleared;
        if (r.cleared) s["firstClearTick"] = r.firstClearTick;
        if (r.fastest.found) s["fastestThreeStarTick"] = r.fastest.goalTick;
        s["threeStars"] = runJson(r.allStars, r.allStarsCheck);
        s["noStars"] = runJson(r.noStars, r.noStarsCheck);
        if (r.allStars.found) {
            s["narrowestWidth"] = r.metrics.narrowestWidth;
            s["narrowestTick"] = r.metrics.narrowestTick;
            s["tightestWindowTicks"] = r.metrics.tightestWindow;
            s["tightestWindowTick"] = r.metrics.tightestTick;
            s["maxStep"] = r.metrics.maxStep;
        }
        if (!r.error.empty()) s["error"] = r.error;
        stages.push_back(s);
    }
    nlohmann::ordered_json all;
    all["finger"] = {{"maxStep", def.maxStep},
                     {"cell", def.cell},
                     {"frameRate", frameRate},
                     {"maxTicks", def.maxTicks},
                     {"windowCap", def.windowCap}};
    all["stages"] = stages;
    return all.dump(2) + "\n";
}

std::optional<std::string> withTable(const std::string& document, const std::string& table) {
    const std::string begin = "<!-- stages table -->\n", end = "<!-- end of stages table -->";
    const auto b = document.find(begin);
    if (b == std::string::npos) return std::nullopt;
    const auto e = document.find(end, b);
    if (e == std::string::npos) return std::nullopt;
    return document.substr(0, b + begin.size()) + table + document.substr(e);
}

}  // namespace solver
