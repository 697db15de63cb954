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

std::string rate(double r) {
    return fixed(r * 100, 0) + " %";
}

}  // namespace

bool proven(const StageReport& r) {
    return r.error.empty() && r.allStars.found && r.allStarsCheck.ok;
}

std::string reportTable(const std::vector<StageReport>& reports) {
    std::ostringstream out;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%-5s %-7s %-8s %-16s %-8s %-9s %-6s %-5s %-5s %-6s %-6s %-6s %s\n", "stage",
                  "cleared", "fastest", "replay @speed", "0 stars", "narrowest", "margin", "slack",
                  "entry", "clears", "3 star", "secs", "notes");
    out << line;
    for (const auto& r : reports) {
        std::string notes = r.error;
        if (notes.empty() && !r.cleared) notes = "no clear found within the tick limit";
        for (const auto* check : {&r.allStarsCheck, &r.noStarsCheck}) {
            if (!check->error.empty()) notes += (notes.empty() ? "" : "; ") + check->error;
        }
        std::string calm = runCell(r.allStars, r.allStarsCheck);
        if (r.allStars.found) calm += " @" + fixed(r.metrics.maxStep, 1);
        if (r.robust) {
            notes = "level " + fixed(r.robustMargin, 0) + " units, " +
                    std::to_string(r.robustSlack) + " ticks" + (notes.empty() ? "" : "; " + notes);
        }
        const bool m = r.allStars.found;
        std::snprintf(line, sizeof line,
                      "%-5d %-7s %-8s %-16s %-8s %-9s %-6s %-5s %-5s %-6s %-6s %-6s %s\n", r.stage,
                      r.cleared ? "yes" : "NO",
                      r.fastest.found ? std::to_string(r.fastest.goalTick).c_str() : "-",
                      calm.c_str(), runCell(r.noStars, r.noStarsCheck).c_str(),
                      m ? fixed(r.metrics.narrowestWidth, 0).c_str() : "-",
                      m ? fixed(r.metrics.margin, 0).c_str() : "-",
                      m ? std::to_string(r.metrics.slack).c_str() : "-",
                      m ? fixed(r.metrics.starEntry, 0).c_str() : "-",
                      r.human ? rate(r.human->clearRate()).c_str() : "-",
                      r.human ? rate(r.human->threeStarRate()).c_str() : "-",
                      fixed(r.seconds, 1).c_str(), notes.c_str());
        out << line;
    }
    return out.str();
}

std::string reportMarkdown(const std::vector<StageReport>& reports, const SearchDef& def,
                           int frameRate) {
    std::ostringstream out;
    (void)def;
    out << "| stage | fastest three stars (ticks) | replay: goal tick (s) | speed (units/tick) | "
           "no "
           "stars (ticks) | narrowest width | margin (units) | slack (ticks) | star entry (units) "
           "| clears | three stars | proven |\n"
        << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|:---:|\n";
    for (const auto& r : reports) {
        auto seconds = [&](int ticks) { return fixed(double(ticks) / frameRate, 1); };
        const bool m = r.allStars.found;
        out << "| " << r.stage << " | "
            << (r.fastest.found ? std::to_string(r.fastest.goalTick) : "-") << " | "
            << (m ? std::to_string(r.allStars.goalTick) + " (" + seconds(r.allStars.goalTick) + ")"
                  : "**none**")
            << " | " << (m ? fixed(r.metrics.maxStep, 1) : "-") << " | "
            << (r.noStars.found ? std::to_string(r.noStars.goalTick) : "none") << " | "
            << (m ? fixed(r.metrics.narrowestWidth, 0) : "-") << " | "
            << (m ? fixed(r.metrics.margin, 0) : "-") << " | "
            << (m ? std::to_string(r.metrics.slack) : "-") << " | "
            << (m ? fixed(r.metrics.starEntry, 0) : "-") << " | "
            << (r.human ? rate(r.human->clearRate()) : "-") << " | "
            << (r.human ? rate(r.human->threeStarRate()) : "-") << " | "
            << (proven(r) ? "yes" : "**no**") << " |\n";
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
            s["margin"] = r.metrics.margin;
            s["marginTick"] = r.metrics.marginTick;
            s["slackTicks"] = r.metrics.slack;
            s["slackTick"] = r.metrics.slackTick;
            s["starEntry"] = r.metrics.starEntry;
        }
        if (r.human) {
            s["human"] = {{"plays", r.human->plays},
                          {"clears", r.human->clears},
                          {"threeStars", r.human->threeStars}};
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
