// SPDX-License-Identifier: MIT
// mirudan-solve: proves each stage clearable with three stars under a human finger speed,
// writes the winning runs as replays, and draws the stage atlas and the difficulty plot.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "content/loader.hpp"
#include "finger.hpp"
#include "game/controllers.hpp"
#include "game/rules.hpp"
#include "replay.hpp"
#include "report.hpp"
#include "solver.hpp"
#ifdef MIRUDAN_SOLVER_PICTURES
#include "pictures.hpp"
#endif

namespace {

constexpr const char* kUsage =
    "usage: mirudan-solve [options]\n"
    "Searches finger paths through each stage under a finger speed limit, with the real\n"
    "game's logic, for a clear with all three stars and a clear with none; replays what it\n"
    "finds through a fresh game to prove it, and prints a table.\n"
    "\n"
    "  --stage N        a stage to solve (repeatable); default: all forty\n"
    "  --content DIR    content directory; repeat to layer (default: the repository's)\n"
    "  --write          write each proven three-star run to the replay directory\n"
    "  --replays DIR    the replay directory (default: the repository's replays/)\n"
    "  --json FILE      write the findings as JSON (docs/stages.json)\n"
    "  --doc FILE       put the findings' table into FILE between its table markers\n"
    "                   (docs/stages.md)\n"
    "  --atlas PNG      draw every stage at its first frame with its three-star path\n"
    "  --plot PNG       draw the difficulty metrics over the stages\n"
    "  --speed UNITS    the finger's speed limit in stage units per tick (default 12)\n"
    "  --cell UNITS     the search grid's spacing (default 4)\n"
    "  --max-ticks N    give up on a stage after N ticks (default 3600)\n"
    "  --jobs N         stages solved at once (default: the number of cores)\n"
    "  --quick          skip the search for the most robust three-star run (quicker; the\n"
    "                   replay is then the fastest three-star run)\n"
    "  --seeds N        also play each proven three-star run N times under the finger\n"
    "                   model (with --human: default 100)\n"
    "  --human          search nothing: play each stage's committed replay under the\n"
    "                   finger model and report its clear and three-star rates, margin\n"
    "                   and slack; exit 1 when a stage misses its floor\n"
    "  --wobble UNITS   the model's wobble, RMS on each axis (default 6)\n"
    "  --wobble-hz HZ   the wobble's bandwidth (default 2)\n"
    "  --delay TICKS    how late the finger follows the meant path (default 2)\n"
    "  --jitter TICKS   RMS of the slow drift of that lag (default 1)\n"
    "  --pace UNITS     the finger's top speed, units per tick (default: no limit)\n"
    "  --help\n"
    "\n"
    "Exit codes: 0 every stage asked for is proven three-star clearable, 1 some stage is not\n"
    "(or a replay did not do what the solver found, or with --human a floor is missed), 2 bad\n"
    "arguments, 3 the content could not be loaded, 4 a file could not be written.\n";

int usageError(const std::string& message) {
    std::cerr << "mirudan-solve: " << message << "\n(see mirudan-solve --help)\n";
    return 2;
}

template <class T>
std::optional<T> parsed(const std::string& s) {
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "mirudan-solve: cannot write '" << path.string() << "'\n";
        return false;
    }
    return true;
}

// Runs f(k) for k in 0..n-1 on `jobs` threads.
template <class F>
void parallel(std::size_t n, unsigned jobs, F f) {
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> pool;
    for (unsigned j = 0; j < std::min<std::size_t>(jobs, n); ++j) {
        pool.emplace_back([&] {
            for (std::size_t k; (k = next++) < n;) f(k);
        });
    }
}

std::string percent(double r) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.0f %%", r * 100);
    return buf;
}

// --human: each committed replay played under the finger model, with its margins.
int playCommitted(const content::Content& content, const std::set<int>& stages,
                  const std::filesystem::path& replayDir, const solver::FingerModel& model,
                  int seeds, unsigned jobs) {
    std::vector<int> order(stages.begin(), stages.end());
    std::vector<solver::HumanResult> results(order.size());
    std::vector<solver::Metrics> metrics(order.size());
    std::vector<solver::Robustness> robust(order.size());
    const auto began = std::chrono::steady_clock::now();
    parallel(order.size(), jobs, [&](std::size_t k) {
        const int n = order[k];
        auto& r = results[k];
        r.stage = n;
        const auto file = replayDir / solver::replayFileName(n);
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            r.error = "no replay " + file.string();
            return;
        }
        const std::string script((std::istreambuf_iterator<char>(in)), {});
        std::string why;
        auto run = solver::runOfReplay(script, &why);
        if (!run) {
            r.error = file.string() + ": " + why;
            return;
        }
        if (auto stale = solver::staleReplay(content.library, n, script, file.string())) {
            r.error = *stale;
            return;
        }
        try {
            r = solver::playAsHuman(content, n, *run, model, seeds);
            metrics[k] = solver::measureRun(content, n, *run);
            robust[k] = solver::playDisplaced(content, n, *run);
        } catch (const std::exception& e) {
            r.error = std::string("internal error: ") + e.what();
        }
    });
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    char line[200];
    std::snprintf(line, sizeof line, "%-5s %-7s %-11s %-8s %-7s %-10s %-6s %-6s %-8s %-11s %s\n",
                  "stage", "clears", "three stars", "margin", "slack", "star entry", "early",
                  "late", "shifted", "whole-run", "notes");
    std::cout << line;
    std::vector<double> rates;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const auto& r = results[k];
        const auto& m = metrics[k];
        rates.push_back(r.clearRate());
        const auto& b = robust[k];
        const std::string shifted = std::to_string(b.shifts) + "/8";
        const std::string whole =
            (b.wholeSlack >= solver::kWholeSlackCap ? ">=" : "") + std::to_string(b.wholeSlack);
        std::snprintf(
            line, sizeof line, "%-5d %-7s %-11s %-8.0f %-7d %-10.0f %-6s %-6s %-8s %-11s %s\n",
            r.stage, percent(r.clearRate()).c_str(), percent(r.threeStarRate()).c_str(), m.margin,
            m.slack, m.starEntry, b.early ? "ok" : "LOST", b.late ? "ok" : "LOST", shifted.c_str(),
            whole.c_str(), (r.error.empty() ? b.error : r.error).c_str());
        std::cout << line;
    }
    std::snprintf(line, sizeof line,
                  "%zu stage(s), %d seed(s) each, in %.1f s; wobble %g units RMS below %g Hz, "
                  "%g ticks late (drift %g), pace %s\n",
                  order.size(), seeds, secs, model.wobble, model.wobbleHz, model.delay,
                  model.jitter, model.pace > 0 ? std::to_string(model.pace).c_str() : "free");
    std::cout << line;
    int early = 0, late = 0, shifted = 0, exact = 0;
    for (const auto& b : robust) {
        exact += b.exact ? 0 : 1;
        early += b.early ? 0 : 1;
        late += b.late ? 0 : 1;
        shifted += b.shifts == 8 ? 0 : 1;
    }
    std::snprintf(line, sizeof line,
                  "played exactly, stages that lose the clear or a star: %d as meant, %d one tick "
                  "early, %d one tick late, %d shifted by 1 unit (any of 8 ways)\n",
                  exact, early, late, shifted);
    std::cout << line;
    if (order.size() > 1) {
        std::snprintf(line, sizeof line,
                      "rank correlation of the clear rate with the stage: %.2f\n",
                      solver::rankCorrelation(rates));
        std::cout << line;
    }
    auto problems = solver::floorProblems(results);
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (!results[k].error.empty()) continue;
        for (auto& p : solver::marginProblems(order[k], metrics[k])) problems.push_back(p);
    }
    for (const auto& p : problems) std::cout << "FLOOR: " << p << "\n";
    for (const auto& p : solver::orderProblems(results)) std::cout << "order: " << p << "\n";
    return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> contentDirs;
    std::set<int> stages;
    std::filesystem::path replayDir = MIRUDAN_REPLAY_DIR, jsonFile, docFile, atlasFile, plotFile;
    bool write = false, human = false;
    int seeds = 0;
    solver::FingerModel model;
    solver::SearchDef def;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--write") {
            write = true;
            continue;
        }
        if (arg == "--quick") {
            def.findRobust = false;
            continue;
        }
        if (arg == "--human") {
            human = true;
            continue;
        }
        static const std::set<std::string> kValued = {
            "--stage",  "--content",   "--replays", "--json",      "--doc",  "--atlas",
            "--plot",   "--speed",     "--cell",    "--max-ticks", "--jobs", "--seeds",
            "--wobble", "--wobble-hz", "--delay",   "--jitter",    "--pace"};
        if (!kValued.count(arg)) return usageError("unknown argument '" + arg + "'");
        auto v = value();
        if (!v) return usageError("'" + arg + "' needs a value");
        if (arg == "--stage") {
            auto n = parsed<int>(*v);
            if (!n || !game::isStage(*n))
                return usageError("'--stage' needs 1 to " + std::to_string(game::kStageCount) +
                                  ", got '" + *v + "'");
            stages.insert(*n);
        } else if (arg == "--content") {
            contentDirs.emplace_back(*v);
        } else if (arg == "--replays") {
            replayDir = *v;
        } else if (arg == "--json") {
            jsonFile = *v;
        } else if (arg == "--doc") {
            docFile = *v;
        } else if (arg == "--atlas" || arg == "--plot") {
#ifndef MIRUDAN_SOLVER_PICTURES
            return usageError("'" + arg + "' needs the renderer, which this build lacks");
#endif
            (arg == "--atlas" ? atlasFile : plotFile) = *v;
        } else if (arg == "--speed" || arg == "--cell") {
            auto d = parsed<double>(*v);
            // A grid finer than a unit would need gigabytes; coarser than 32 sees nothing.
            const bool speed = arg == "--speed";
            const bool inRange = d && (speed ? *d > 0 : *d >= 1) && *d <= (speed ? 640 : 32);
            if (!inRange) {
                return usageError("'" + arg + "' needs a number of stage units " +
                                  (speed ? "above 0 and up to 640" : "from 1 to 32") + ", got '" +
                                  *v + "'");
            }
            (arg == "--speed" ? def.maxStep : def.cell) = *d;
        } else if (arg == "--max-ticks") {
            auto n = parsed<int>(*v);
            if (!n || *n < 1)
                return usageError("'--max-ticks' needs a whole number above 0, got '" + *v + "'");
            def.maxTicks = *n;
        } else if (arg == "--seeds") {
            auto n = parsed<int>(*v);
            if (!n || *n < 1 || *n > 100000)
                return usageError("'--seeds' needs a whole number from 1 to 100000, got '" + *v +
                                  "'");
            seeds = *n;
        } else if (arg == "--wobble" || arg == "--wobble-hz" || arg == "--delay" ||
                   arg == "--jitter" || arg == "--pace") {
            auto d = parsed<double>(*v);
            const bool positive = arg == "--wobble-hz";
            if (!d || !(positive ? *d > 0 : *d >= 0) || *d > 1000) {
                return usageError("'" + arg + "' needs a number " +
                                  (positive ? "above 0" : "from 0") + " up to 1000, got '" + *v +
                                  "'");
            }
            double& field = arg == "--wobble"      ? model.wobble
                            : arg == "--wobble-hz" ? model.wobbleHz
                            : arg == "--delay"     ? model.delay
                            : arg == "--jitter"    ? model.jitter
                                                   : model.pace;
            field = *d;
        } else if (arg == "--jobs") {
            auto n = parsed<unsigned>(*v);
            if (!n || *n < 1)
                return usageError("'--jobs' needs a whole number above 0, got '" + *v + "'");
            jobs = *n;
        }
    }
    if (stages.empty()) {
        for (int n = 1; n <= game::kStageCount; ++n) stages.insert(n);
    }
    if (contentDirs.empty()) contentDirs.emplace_back(MIRUDAN_CONTENT_DIR);
    if ((!atlasFile.empty() || !plotFile.empty()) && stages.size() != game::kStageCount) {
        return usageError("the atlas and the plot show all forty stages: leave out '--stage'");
    }

    auto loaded = content::loadDirectories(contentDirs, game::checkControllers);
    if (!loaded.ok()) {
        for (const auto& e : loaded.errors) std::cerr << e.format() << "\n";
        if (loaded.errors.empty()) std::cerr << "mirudan-solve: the content could not be loaded\n";
        return 3;
    }
    const content::Content& content = *loaded.content;
    const int frameRate = content.settings.frameRate;
    if (human) {
        if (write || !jsonFile.empty() || !docFile.empty() || !atlasFile.empty() ||
            !plotFile.empty())
            return usageError("'--human' plays the committed replays and writes nothing");
        return playCommitted(content, stages, replayDir, model, seeds ? seeds : 100, jobs);
    }

    // Stages are independent: each thread takes the next one.
    const auto began = std::chrono::steady_clock::now();
    std::vector<int> order(stages.begin(), stages.end());
    std::vector<solver::StageReport> reports(order.size());
    std::atomic<std::size_t> next{0};
    std::mutex print;
    auto work = [&] {
        for (std::size_t k; (k = next++) < order.size();) {
            try {
                reports[k] = solver::solveStage(content, order[k], def);
                if (seeds > 0 && solver::proven(reports[k])) {
                    reports[k].human =
                        solver::playAsHuman(content, order[k], reports[k].allStars, model, seeds);
                }
            } catch (const std::exception& e) {
                reports[k] = solver::StageReport{};
                reports[k].stage = order[k];
                reports[k].error = std::string("internal error: ") + e.what();
            }
            const auto& r = reports[k];
            std::lock_guard lock(print);
            std::cerr << "stage " << r.stage << ": "
                      << (solver::proven(r) ? "three stars proven" : "NOT proven") << " ("
                      << r.probeTicks << " ticks played, " << r.seconds << " s)\n";
            for (const auto* check : {&r.allStarsCheck, &r.noStarsCheck}) {
                if (!check->error.empty()) {
                    std::cerr << "mirudan-solve: stage " << r.stage
                              << ": MISMATCH: the replay of the solver's run: " << check->error
                              << "\n";
                }
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        for (unsigned j = 0; j < std::min<std::size_t>(jobs, order.size()); ++j)
            pool.emplace_back(work);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    long long ticks = 0, replayTicks = 0;
    double replaySeconds = 0;
    for (const auto& r : reports) {
        ticks += r.probeTicks;
        replayTicks += r.replayTicks;
        replaySeconds += r.replaySeconds;
    }

    std::cout << solver::reportTable(reports);
    char summary[160];
    std::snprintf(summary, sizeof summary,
                  "%zu stage(s) in %.1f s on %u thread(s); %lld ticks of the game played\n",
                  reports.size(), seconds, jobs, ticks);
    std::cout << summary;
    if (replaySeconds > 0) {
        std::snprintf(
            summary, sizeof summary,
            "proofs: %lld ticks replayed in %.2f s of thread time, %.0f ticks per second\n",
            replayTicks, replaySeconds, double(replayTicks) / replaySeconds);
        std::cout << summary;
    }

    bool written = true;
    if (write) {
        for (const auto& r : reports) {
            if (!solver::proven(r)) continue;
            written = writeFile(replayDir / solver::replayFileName(r.stage),
                                solver::replayScript(r.stage, r.hash, r.allStars, frameRate,
                                                     def.maxStep)) &&
                      written;
        }
    }
    if (!jsonFile.empty())
        written = writeFile(jsonFile, solver::reportJson(reports, def, frameRate)) && written;
    if (!docFile.empty()) {
        std::ifstream in(docFile, std::ios::binary);
        std::string doc((std::istreambuf_iterator<char>(in)), {});
        auto updated = solver::withTable(doc, solver::reportMarkdown(reports, def, frameRate));
        if (!updated) {
            std::cerr
                << "mirudan-solve: '" << docFile.string()
                << "' has no '<!-- stages table -->' ... '<!-- end of stages table -->' markers\n";
            written = false;
        } else {
            written = writeFile(docFile, *updated) && written;
        }
    }
#ifdef MIRUDAN_SOLVER_PICTURES
    if (!atlasFile.empty()) written = solver::drawAtlas(content, reports, atlasFile) && written;
    if (!plotFile.empty()) written = solver::drawPlot(content, reports, def, plotFile) && written;
#endif
    if (!written) return 4;
    for (const auto& r : reports) {
        if (!solver::proven(r) || (r.noStars.found && !r.noStarsCheck.ok)) return 1;
    }
    return 0;
}
