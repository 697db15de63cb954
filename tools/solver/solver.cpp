// SPDX-License-Identifier: MIT
#include "solver.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

#include "cell_set.hpp"
#include "game/app/app_root.hpp"
#include "probe.hpp"
#include "stage_hash.hpp"

namespace solver {

namespace {

// Contacts closer than this to an edge are left alone: counted neither way.
constexpr double kEdge = 1e-6;

// How far the way back looks before and after a tick for how long a position stays safe.
constexpr int kPatience = 30;

std::string shortest(double v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc{} ? std::string(buf, end) : std::to_string(v);
}

// The finger positions: every `cell` units over the stage, bounds included.
struct Grid {
    double cell = 4;
    int nx = 0, ny = 0;
    [[nodiscard]] Vec2 point(int x, int y) const { return {x * cell, y * cell}; }
    [[nodiscard]] int clampIndex(double v, int n) const {
        if (!(v > -1)) return -1;
        if (v > n) return n;
        return static_cast<int>(v);
    }
    /// The cells whose points lie in [a, b] on x and [c, d] on y.
    [[nodiscard]] CellRect cellsIn(double a, double b, double c, double d) const {
        CellRect r;
        r.x0 = clampIndex(std::ceil(a / cell), nx);
        r.x1 = clampIndex(std::floor(b / cell), nx);
        r.y0 = clampIndex(std::ceil(c / cell), ny);
        r.y1 = clampIndex(std::floor(d / cell), ny);
        return r;
    }
    /// Positions of the box where its rectangle `box` (relative to its position) meets
    /// `piece`, widened by `margin` (a negative margin narrows).
    [[nodiscard]] CellRect contact(const Rect& piece, const Rect& box, double margin) const {
        return cellsIn(piece.left - box.right - margin, piece.right - box.left + margin,
                       piece.top - box.bottom - margin, piece.bottom - box.top + margin);
    }
};

// The disk of finger steps: how far it reaches sideways d rows up or down.
std::vector<int> diskHalfWidths(double maxStep, double cell) {
    const double r = maxStep / cell;
    const int rows = static_cast<int>(std::floor(r + 1e-9));
    std::vector<int> hw;
    for (int d = 0; d <= rows; ++d) {
        hw.push_back(static_cast<int>(std::floor(std::sqrt(std::max(0.0, r * r - d * d)) + 1e-9)));
    }
    return hw;
}

int starBits(const std::array<CellRect, 3>& stars, int x, int y) {
    int bits = 0;
    for (int k = 0; k < 3; ++k) {
        if (stars[std::size_t(k)].contains(x, y)) bits |= 1 << k;
    }
    return bits;
}

// What the sweep keeps of one tick for the way back: where the stars counted, and the
// positions that passed the tick's tests, by the star mask after the tick.
struct Step {
    std::array<CellRect, 3> stars;
    std::array<CellSet, 8> live;
    CellSet safe;  // positions tested this tick and found on the course, clear of hazards
};

// Where a finger can be on the next tick, per star set: within one step of where it was
// alive on this one. `starFreeOnly` keeps the star-free set alone. False when none is alive.
bool spreadReach(std::array<CellSet, 8>& reach, const Step& step, const Grid& g,
                 const std::vector<int>& hw, bool starFreeOnly) {
    bool alive = false;
    for (int m = 0; m < 8; ++m) {
        const auto& live = step.live[std::size_t(m)];
        if (!live.hasGrid() || (starFreeOnly && m != 0)) {
            reach[std::size_t(m)] = CellSet();
            continue;
        }
        reach[std::size_t(m)] = CellSet(g.nx, g.ny);
        reach[std::size_t(m)].dilateFrom(live, hw);
        alive = true;
    }
    return alive;
}

// How many ticks around tick t (1-based) position (x, y) stays safe, up to `cap` either
// side, as far as the sweep tested it.
int safeTicksAround(const std::vector<Step>& steps, int t, int x, int y, int cap) {
    int n = 1;
    for (int k = 1; k <= cap && t - k >= 1 && steps[std::size_t(t - k - 1)].safe.test(x, y); ++k)
        ++n;
    for (int k = 1;
         k <= cap && t + k <= int(steps.size()) && steps[std::size_t(t + k - 1)].safe.test(x, y);
         ++k)
        ++n;
    return n;
}

// A clear: the tick whose goal test fired, the position it tested and the star mask
// that the run brought to that tick.
struct Clear {
    bool found = false;
    int tick = 0, x = 0, y = 0, mask = 0;
};

bool touchesAny(const std::vector<Rect>& pieces, const Rect& r) {
    for (const auto& p : pieces) {
        if (p.intersects(r)) return true;
    }
    return false;
}

// Positions of the box where its rectangle `box` (relative to it) meets `piece`.
Rect reach(const Rect& piece, const Rect& box) {
    return Rect{piece.left - box.right, piece.top - box.bottom, piece.right - box.left,
                piece.bottom - box.top};
}

// How far inside `z` the point is (negative outside, on the nearer axis).
double depthIn(const Rect& z, Vec2 p) {
    return std::min({p.x - z.left, z.right - p.x, p.y - z.top, z.bottom - p.y});
}

// The distance from the point to `z`, 0 inside.
double distanceOutside(const Rect& z, Vec2 p) {
    const double dx = std::max({z.left - p.x, 0.0, p.x - z.right});
    const double dy = std::max({z.top - p.y, 0.0, p.y - z.bottom});
    return std::sqrt(dx * dx + dy * dy);
}

Rect placed(const Rect& rel, Vec2 at) {
    return Rect{rel.left + at.x, rel.top + at.y, rel.right + at.x, rel.bottom + at.y};
}

// Walks a clear back to the start, one tick at a time, preferring positions well inside
// the set of positions alive at each tick (away from the course's edges and the frontier).
std::optional<Run> backtrack(const std::vector<Step>& steps, const Grid& g,
                             const std::vector<int>& hw, const Clear& clear, int startX,
                             int startY) {
    const int radius = static_cast<int>(hw.size()) - 1;
    std::vector<std::pair<int, int>> cells(std::size_t(clear.tick));
    cells[std::size_t(clear.tick - 1)] = {clear.x, clear.y};
    int mask = clear.mask, cx = clear.x, cy = clear.y;
    auto withinReach = [&](const CellSet& set, int x, int y) {
        if (!set.hasGrid()) return false;
        for (int dy = -radius; dy <= radius; ++dy) {
            const int h = hw[std::size_t(std::abs(dy))];
            for (int dx = -h; dx <= h; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < g.nx && py < g.ny && set.test(px, py)) return true;
            }
        }
        return false;
    };
    for (int t = clear.tick - 1; t >= 1; --t) {
        const Step& step = steps[std::size_t(t - 1)];
        const CellSet& live = step.live[std::size_t(mask)];
        if (!live.hasGrid()) return std::nullopt;
        int bestX = -1, bestY = -1, bestScore = -1, bestStep = 0;
        for (int dy = -radius; dy <= radius; ++dy) {
            const int h = hw[std::size_t(std::abs(dy))];
            for (int dx = -h; dx <= h; ++dx) {
                const int x = cx + dx, y = cy + dy;
                if (x < 0 || y < 0 || x >= g.nx || y >= g.ny || !live.test(x, y)) continue;
                // Time first: a position that stays safe longer asks for less exact
                // timing; then room around it; then a shorter step.
                int score = 100 * safeTicksAround(steps, t, x, y, kPatience);
                for (int ny = y - 2; ny <= y + 2; ++ny) {
                    for (int nx = x - 2; nx <= x + 2; ++nx) {
                        if (nx >= 0 && ny >= 0 && nx < g.nx && ny < g.ny && live.test(nx, ny))
                            ++score;
                    }
                }
                const int stepLen = dx * dx + dy * dy;
                if (score > bestScore || (score == bestScore && stepLen < bestStep)) {
                    bestX = x, bestY = y, bestScore = score, bestStep = stepLen;
                }
            }
        }
        if (bestX < 0) return std::nullopt;
        cells[std::size_t(t - 1)] = {bestX, bestY};
        // The mask the run had before this tick: its stars plus this tick's give `mask`.
        const int bits = starBits(step.stars, bestX, bestY);
        int before = -1;
        for (int m = mask; m >= 0; --m) {
            if ((m & ~mask) || (m | bits) != mask) continue;
            if (t == 1) {
                if (m == 0 && bestX == startX && bestY == startY) before = 0;
            } else if (withinReach(steps[std::size_t(t - 2)].live[std::size_t(m)], bestX, bestY)) {
                before = m;
            }
            if (before >= 0) break;
        }
        if (before < 0) return std::nullopt;
        mask = before, cx = bestX, cy = bestY;
    }
    Run run;
    run.found = true;
    run.goalTick = clear.tick;
    run.stars = std::popcount(static_cast<unsigned>(clear.mask));
    for (auto [x, y] : cells) run.points.push_back(g.point(x, y));
    return run;
}

// What one sweep found.
struct SweepResult {
    std::optional<std::string> error;
    Clear all, none, any;
    std::optional<Run> allStars, noStars;
    long long ticks = 0;
};

enum class Want { AllStarsOnly, Both };

// Sweeps the stage under one finger speed limit, tick by tick, up to `maxTicks`.
SweepResult sweep(const content::Content& content, int stage, const SearchDef& def, double maxStep,
                  int maxTicks, Want want) {
    SweepResult out;
    Probe probe(content, stage, Probe::Box::Parked);
    if (probe.error()) {
        out.error = *probe.error();
        return out;
    }
    Grid g;
    g.cell = def.cell;
    g.nx = static_cast<int>(std::floor(content.settings.stageWidth / def.cell)) + 1;
    g.ny = static_cast<int>(std::floor(content.settings.stageHeight / def.cell)) + 1;
    const int startX = static_cast<int>(kStartPoint.x / def.cell);
    const int startY = static_cast<int>(kStartPoint.y / def.cell);
    if (g.point(startX, startY) != kStartPoint) {
        out.error = "the start point (320, 700) is not on the search grid of " +
                    shortest(def.cell) + " units";
        return out;
    }
    const auto hw = diskHalfWidths(maxStep, def.cell);
    const std::string label = game::AppRoot::gameLabel(stage);

    std::vector<Step> steps;
    std::array<CellSet, 8> reach;
    reach[0] = CellSet(g.nx, g.ny);
    reach[0].set(startX, startY);
    Clear& all = out.all;
    Clear& none = out.none;
    Clear& any = out.any;
    const Rect& boxHit = probe.boxHitArea();
    const Rect& boxArea = probe.boxArea();

    for (int t = 1; t <= maxTicks; ++t) {
        probe.tick();
        if (probe.session().label() != label) {
            out.error = "the stage left its screen by itself at tick " + std::to_string(t) +
                        " (now '" + probe.session().label() + "')";
            break;
        }
        const World w = probe.world();

        CellSet candidates(g.nx, g.ny);
        for (const auto& r : reach) {
            if (r.hasGrid()) candidates.orWith(r);
        }
        // Cells a hazard reaches, and cells where a contact is too close to call.
        CellSet hazards(g.nx, g.ny), bad(g.nx, g.ny);
        for (const auto& h : w.hazards) hazards.fill(g.contact(h, boxHit, kEdge));
        bad.orWith(hazards);
        auto addBand = [&](const Rect& piece, const Rect& box) {
            CellSet band(g.nx, g.ny), sure(g.nx, g.ny);
            band.fill(g.contact(piece, box, kEdge));
            sure.fill(g.contact(piece, box, -kEdge));
            band.andNot(sure);
            bad.orWith(band);
        };
        Step step;
        for (std::size_t k = 0; k < 3; ++k) {
            if (!w.stars[k]) continue;
            step.stars[k] = g.contact(*w.stars[k], boxHit, -kEdge);
            addBand(*w.stars[k], boxHit);
        }
        CellRect goal;
        if (w.goal) {
            goal = g.contact(*w.goal, boxArea, -kEdge);
            addBand(*w.goal, boxArea);
        }
        candidates.andNot(bad);
        candidates.keepOnly(
            g.cellsIn(w.course.left, w.course.right, w.course.top, w.course.bottom));

        // The exact course test, only where a finger can be.
        CellSet valid(g.nx, g.ny);
        probe.prepareCourse();
        candidates.forEach([&](int x, int y) {
            if (probe.onPreparedCourse(g.point(x, y))) valid.set(x, y);
        });
        step.safe = valid;  // close calls with stars or the goal count as unsafe here
        if (t == 1 && !valid.test(startX, startY)) {
            out.error = hazards.test(startX, startY)
                            ? "a hazard touches the box at the start point on the first tick"
                        : bad.test(startX, startY)
                            ? "a star or the goal only just touches the box at the start point"
                            : "the start point (320, 700) is off the course on the first tick";
            break;
        }

        auto note = [&](Clear& c, int m, int x, int y) {
            if (c.found) return;
            c = Clear{true, t, x, y, m};
        };
        for (int m = 0; m < 8; ++m) {
            if (!reach[std::size_t(m)].hasGrid()) continue;
            CellSet here = reach[std::size_t(m)];
            here.andWith(valid);
            here.forEach([&](int x, int y) {
                const int bits = starBits(step.stars, x, y);
                if (goal.contains(x, y)) {
                    // The goal test runs before this tick's star tests: stars touched now
                    // do not count, and a clean clear touches none.
                    note(any, m, x, y);
                    if (m == 7) note(all, m, x, y);
                    if (m == 0 && bits == 0) note(none, m, x, y);
                    return;
                }
                auto& live = step.live[std::size_t(m | bits)];
                if (!live.hasGrid()) live = CellSet(g.nx, g.ny);
                live.set(x, y);
            });
        }
        steps.push_back(std::move(step));
        if (all.found && (none.found || want == Want::AllStarsOnly)) break;

        // Once the three-star clear is found only star-free runs matter.
        if (!spreadReach(reach, steps.back(), g, hw, all.found)) break;
    }
    out.ticks = probe.ticks();
    if (all.found) {
        out.allStars = backtrack(steps, g, hw, all, startX, startY);
        if (!out.allStars) out.error = "internal: the three-star clear could not be traced back";
    }
    if (none.found) {
        out.noStars = backtrack(steps, g, hw, none, startX, startY);
        if (!out.noStars) out.error = "internal: the star-free clear could not be traced back";
    }
    return out;
}

// The stage's world on the search grid, tick by tick, for the robust search: where the box
// is safe (on the course, clear of hazards) and where the stars and the goal lie.
struct Field {
    Grid g;
    int startX = 0, startY = 0;
    Rect boxHit, boxArea;
    std::vector<CellSet> safe;  // [t - 1]
    std::vector<std::array<std::optional<Rect>, 3>> stars;
    std::vector<std::optional<Rect>> goal;
    std::optional<std::string> error;
    long long ticks = 0;
};

Field buildField(const content::Content& content, int stage, const SearchDef& def, int ticks) {
    Field f;
    Probe probe(content, stage, Probe::Box::Parked);
    if (probe.error()) {
        f.error = *probe.error();
        return f;
    }
    f.g.cell = def.cell;
    f.g.nx = static_cast<int>(std::floor(content.settings.stageWidth / def.cell)) + 1;
    f.g.ny = static_cast<int>(std::floor(content.settings.stageHeight / def.cell)) + 1;
    f.startX = static_cast<int>(kStartPoint.x / def.cell);
    f.startY = static_cast<int>(kStartPoint.y / def.cell);
    f.boxHit = probe.boxHitArea();
    f.boxArea = probe.boxArea();
    const std::string label = game::AppRoot::gameLabel(stage);
    for (int t = 1; t <= ticks; ++t) {
        probe.tick();
        if (probe.session().label() != label) break;
        const World w = probe.world();
        CellSet candidates(f.g.nx, f.g.ny);
        candidates.fill(f.g.cellsIn(w.course.left, w.course.right, w.course.top, w.course.bottom));
        for (const auto& h : w.hazards) {
            CellSet hit(f.g.nx, f.g.ny);
            hit.fill(f.g.contact(h, f.boxHit, kEdge));
            candidates.andNot(hit);
        }
        CellSet safe(f.g.nx, f.g.ny);
        probe.prepareCourse();
        candidates.forEach([&](int x, int y) {
            if (probe.onPreparedCourse(f.g.point(x, y))) safe.set(x, y);
        });
        f.safe.push_back(std::move(safe));
        f.stars.push_back(w.stars);
        f.goal.push_back(w.goal);
    }
    f.ticks = probe.ticks();
    return f;
}

// How robust a run must be: a stray of `margin` cells at any tick, early or late by
// `slack` ticks, and each star entered by `starDepth` units.
struct Robustness {
    int margin = 0;
    int slack = 0;
    double starDepth = 10;
};

// The earliest three-star clear that keeps to `r` under the speed limit, traced back.
std::optional<Run> robustSweep(const Field& f, const SearchDef& def, const Robustness& r,
                               int maxTicks) {
    const Grid& g = f.g;
    const int T = std::min(maxTicks, static_cast<int>(f.safe.size()));
    if (T < 1) return std::nullopt;
    // Safe with the whole disk of strays, then over the window of ticks around.
    const auto strayDisk = diskHalfWidths(r.margin * g.cell, g.cell);
    std::vector<CellSet> eroded(f.safe.size());
    for (std::size_t t = 0; t < f.safe.size(); ++t) {
        eroded[t] = CellSet(g.nx, g.ny);
        eroded[t].erodeFrom(f.safe[t], strayDisk);
    }
    const auto hw = diskHalfWidths(def.maxStep, def.cell);
    const double stray = r.margin * g.cell;
    std::vector<Step> steps;
    std::array<CellSet, 8> reach;
    reach[0] = CellSet(g.nx, g.ny);
    reach[0].set(f.startX, f.startY);
    Clear all;
    for (int t = 1; t <= T; ++t) {
        CellSet robust = eroded[std::size_t(t - 1)];
        for (int k = 1; k <= r.slack; ++k) {
            if (t - k >= 1) robust.andWith(eroded[std::size_t(t - k - 1)]);
            if (t + k <= int(eroded.size())) robust.andWith(eroded[std::size_t(t + k - 1)]);
        }
        Step step;
        for (std::size_t k = 0; k < 3; ++k) {
            if (const auto& star = f.stars[std::size_t(t - 1)][k])
                step.stars[k] = g.contact(*star, f.boxHit, -std::max(r.starDepth, kEdge));
        }
        // The goal: a clear where it surely fires; dead where it may or may not; and before
        // the last star, nowhere near it.
        CellRect goal, goalBand, goalNear;
        if (const auto& gr = f.goal[std::size_t(t - 1)]) {
            goal = g.contact(*gr, f.boxArea, -kEdge);
            goalBand = g.contact(*gr, f.boxArea, kEdge);
            goalNear = g.contact(*gr, f.boxArea, std::max(stray, kEdge));
        }
        step.safe = robust;
        for (int m = 0; m < 8; ++m) {
            if (!reach[std::size_t(m)].hasGrid()) continue;
            CellSet here = reach[std::size_t(m)];
            here.andWith(robust);
            here.forEach([&](int x, int y) {
                if (goal.contains(x, y)) {
                    if (m == 7 && !all.found) all = Clear{true, t, x, y, m};
                    return;
                }
                if (goalBand.contains(x, y)) return;
                const int bits = starBits(step.stars, x, y);
                if ((m | bits) != 7 && goalNear.contains(x, y)) return;
                auto& live = step.live[std::size_t(m | bits)];
                if (!live.hasGrid()) live = CellSet(g.nx, g.ny);
                live.set(x, y);
            });
        }
        steps.push_back(std::move(step));
        if (all.found) break;
        if (!spreadReach(reach, steps.back(), g, hw, false)) break;
    }
    if (!all.found) return std::nullopt;
    return backtrack(steps, g, hw, all, f.startX, f.startY);
}

}  // namespace

StageReport solveStage(const content::Content& content, int stage, const SearchDef& def) {
    const auto began = std::chrono::steady_clock::now();
    StageReport report;
    report.stage = stage;
    report.hash = stageHash(content.library, stage);

    SweepResult first = sweep(content, stage, def, def.maxStep, def.maxTicks, Want::Both);
    report.probeTicks += first.ticks;
    if (first.error) report.error = *first.error;
    if (first.any.found) {
        report.cleared = true;
        report.firstClearTick = first.any.tick;
    }
    if (first.noStars) report.noStars = *first.noStars;
    if (first.allStars) {
        report.fastest = *first.allStars;
        report.allStars = *first.allStars;
        report.speedNeeded = def.maxStep;
        if (def.findRobust) {
            // The most robust run: the largest stray and timing error it survives. Levels
            // (k cells, 2k ticks) first, by halves (a stricter level allows a subset of the
            // runs), then more margin, then more slack. A robust run may take longer than the
            // fastest, up to twice as long plus five seconds.
            const int cap = std::min(def.maxTicks,
                                     2 * report.fastest.goalTick + 5 * content.settings.frameRate);
            constexpr int kTopLevel = 8, kMoreMargin = 6, kMoreSlack = 8;
            Field field = buildField(content, stage, def, cap + 2 * kTopLevel + kMoreSlack + 1);
            report.probeTicks += field.ticks;
            auto attempt = [&](int margin, int slack) {
                const Robustness r{margin, slack, std::max(10.0, margin * def.cell)};
                return field.error ? std::nullopt : robustSweep(field, def, r, cap);
            };
            std::optional<Run> best;
            int lo = -1, hi = kTopLevel + 1;
            while (hi - lo > 1) {
                const int mid = (lo + hi) / 2;
                if (auto run = attempt(mid, 2 * mid)) {
                    lo = mid;
                    best = std::move(run);
                } else {
                    hi = mid;
                }
            }
            if (best) {
                int margin = lo, slack = 2 * lo;
                for (int j = 1; j <= kMoreMargin; ++j) {
                    auto run = attempt(margin + 1, slack);
                    if (!run) break;
                    ++margin;
                    best = std::move(run);
                }
                for (int j = 1; j <= kMoreSlack; ++j) {
                    auto run = attempt(margin, slack + 1);
                    if (!run) break;
                    ++slack;
                    best = std::move(run);
                }
                report.allStars = *best;
                report.robust = true;
                report.robustMargin = margin * def.cell;
                report.robustSlack = slack;
                double fastestStep = 0;
                for (std::size_t k = 1; k < best->points.size(); ++k)
                    fastestStep =
                        std::max(fastestStep, length(best->points[k] - best->points[k - 1]));
                report.speedNeeded = fastestStep;
            }
        }
    }

    const auto proofs = std::chrono::steady_clock::now();
    if (report.allStars.found) report.allStarsCheck = verifyRun(content, stage, report.allStars, 3);
    if (report.noStars.found) report.noStarsCheck = verifyRun(content, stage, report.noStars, 0);
    report.replaySeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - proofs).count();
    report.replayTicks = report.allStarsCheck.ticks + report.noStarsCheck.ticks;
    report.probeTicks += report.replayTicks;
    if (report.allStars.found) {
        report.metrics = measureRun(content, stage, report.allStars, def);
        report.probeTicks += report.allStars.goalTick + def.windowCap;
    }
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return report;
}

Verification verifyRun(const content::Content& content, int stage, const Run& run,
                       int expectedStars) {
    Verification v;
    Probe probe(content, stage, Probe::Box::InPlay);
    if (probe.error()) {
        v.error = *probe.error();
        return v;
    }
    auto& session = probe.session();
    const std::string label = game::AppRoot::gameLabel(stage);
    // Pressed where the box stands, so the box follows the finger exactly.
    session.pointerDown(kStartPoint.x, kStartPoint.y);
    for (std::size_t k = 1; k < run.points.size(); ++k) {
        session.pointerMove(run.points[k].x, run.points[k].y);
        probe.tick();
    }
    probe.tick();  // the goal tick
    const double rate = static_cast<double>(content.settings.frameRate);
    session.runUntilLabel("result", static_cast<long long>(rate * 2) + 10);
    v.label = session.label();
    v.resultScore = session.root()->result_score;
    v.ticks = session.ticks();

    auto& backend = probe.backend();
    auto tickOf = [&](platform::PlaybackId id) {
        return static_cast<long long>(
            std::llround(backend.playbacks().at(id).startMs * rate / 1000.0));
    };
    auto fail = [&](const std::string& what) {
        if (v.error.empty()) v.error = what;
    };
    // A hazard may still reach the standing box after the goal; the result screen follows
    // all the same. Only a failure up to the goal's tick spoils the run.
    auto firstTickOf = [&](const std::string& sound) -> std::optional<long long> {
        std::optional<long long> first;
        for (const auto& [id, p] : backend.playbacks()) {
            if (p.sound == sound && (!first || tickOf(id) < *first)) first = tickOf(id);
        }
        return first;
    };
    const auto scream = firstTickOf("Scream");
    if (scream && *scream <= run.goalTick)
        fail("the run failed at tick " + std::to_string(*scream));
    if (auto jin = backend.lastPlaybackOf("Jin")) {
        if (tickOf(*jin) != run.goalTick) {
            fail("the goal fired at tick " + std::to_string(tickOf(*jin)) + ", expected tick " +
                 std::to_string(run.goalTick));
        }
    } else {
        fail("the goal never fired");
    }
    if (v.label != "result") fail("the run ended on '" + v.label + "', not 'result'");
    if (v.resultScore != expectedStars) {
        fail("result_score is " + std::to_string(v.resultScore) + ", expected " +
             std::to_string(expectedStars));
    }
    const auto& values = backend.record(backend.appId()).values();
    auto intValue = [&](const std::string& key) -> std::optional<int> {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        if (auto* i = std::get_if<std::int32_t>(&it->second)) return *i;
        return std::nullopt;
    };
    const std::string key = "stage" + std::to_string(stage);
    if (intValue(key) != 1) fail("the record's " + key + " is not 1");
    if (intValue(key + "s") != expectedStars) {
        fail("the record's " + key + "s is not " + std::to_string(expectedStars));
    }
    v.ok = v.error.empty();
    return v;
}

Metrics measureRun(const content::Content& content, int stage, const Run& run,
                   const SearchDef& def) {
    Metrics out;
    if (!run.found || run.points.empty()) return out;
    Probe probe(content, stage, Probe::Box::Parked);
    if (probe.error()) return out;
    const int T = run.goalTick, W = def.windowCap;
    // safe[i - 1][t - i + W]: whether the point tested at tick i is safe at tick t.
    // Ticks before the run count as safe: the finger may wait there.
    std::vector<std::vector<char>> safe(std::size_t(T),
                                        std::vector<char>(std::size_t(2 * W + 1), 1));
    const Rect& boxHit = probe.boxHitArea();
    double narrowest = std::numeric_limits<double>::infinity();
    int narrowestTick = 0;
    constexpr double kPi = 3.14159265358979323846;
    // The ticks at which the stars are taken, and how deep the path goes into each.
    std::array<int, 3> takenAt{0, 0, 0};
    std::array<double, 3> entry{0, 0, 0};
    double margin = std::numeric_limits<double>::infinity();
    int marginTick = 0;
    for (int t = 1; t <= T + W; ++t) {
        probe.tick();
        const World w = probe.world();
        probe.prepareCourse();
        if (t <= T) {
            const Vec2 p = run.points[std::size_t(t - 1)];
            // Stars: the first touch takes one, before the goal's tick.
            for (std::size_t k = 0; k < 3; ++k) {
                if (!w.stars[k] || t == T) continue;
                const Rect z = reach(*w.stars[k], boxHit);
                const double d = depthIn(z, p);
                entry[k] = std::max(entry[k], d);
                if (d > 0 && !takenAt[k]) takenAt[k] = t;
            }
            const bool allTaken = takenAt[0] && takenAt[1] && takenAt[2];
            std::vector<Rect> unsafe;
            for (const auto& h : w.hazards) unsafe.push_back(reach(h, boxHit));
            if (w.goal && t < T && !allTaken) unsafe.push_back(reach(*w.goal, probe.boxArea()));
            double clear = 64;
            for (const Rect& z : unsafe) clear = std::min(clear, distanceOutside(z, p));
            // The course: the first point off it along 32 directions, a unit at a time.
            for (int k = 0; k < 32 && clear > 0; ++k) {
                const Vec2 dir{std::cos(k * kPi / 16), std::sin(k * kPi / 16)};
                for (double d = 0; d < clear; d += 1) {
                    if (!probe.onPreparedCourse(p + dir * d)) {
                        clear = std::max(0.0, d - 1);
                        break;
                    }
                }
            }
            if (clear < margin) {
                margin = clear;
                marginTick = t;
            }
        }
        for (int i = std::max(1, t - W); i <= std::min(T, t + W); ++i) {
            const Vec2 p = run.points[std::size_t(i - 1)];
            const bool ok = !touchesAny(w.hazards, placed(boxHit, p)) && probe.onPreparedCourse(p);
            safe[std::size_t(i - 1)][std::size_t(t - i + W)] = ok ? 1 : 0;
        }
        if (t <= T) {
            // The width of the course across the way the box goes there: the chord through
            // the point square to its travel over a few ticks either side. A box at rest
            // takes the narrowest chord of eight directions.
            const std::size_t i = std::size_t(t - 1);
            const Vec2 p = run.points[i];
            const Vec2 travel =
                run.points[std::min(i + 4, run.points.size() - 1)] - run.points[i >= 4 ? i - 4 : 0];
            std::vector<Vec2> across;
            if (length(travel) > 1e-9) {
                across.push_back(Vec2{-travel.y, travel.x} * (1 / length(travel)));
            } else {
                for (int k = 0; k < 8; ++k)
                    across.push_back({std::cos(k * kPi / 8), std::sin(k * kPi / 8)});
            }
            const double limit = std::min(narrowest, 2.0 * content.settings.stageHeight);
            for (const Vec2& dir : across) {
                double chord = 1;
                for (int side : {1, -1}) {
                    for (double d = 1; chord < limit; d += 1) {
                        if (!probe.onPreparedCourse(p + dir * (d * side))) break;
                        chord += 1;
                    }
                }
                if (chord < narrowest) {
                    narrowest = chord;
                    narrowestTick = t;
                }
            }
        }
    }
    out.narrowestWidth = std::isfinite(narrowest) ? narrowest : 0;
    out.narrowestTick = narrowestTick;
    out.starEntry = std::min({entry[0], entry[1], entry[2]});
    out.margin = std::min(std::isfinite(margin) ? margin : 0.0, out.starEntry);
    out.marginTick = marginTick;
    out.slack = W;
    for (int i = 1; i <= T; ++i) {
        const auto& s = safe[std::size_t(i - 1)];
        int early = 0, late = 0;
        while (early < W && s[std::size_t(W - early - 1)]) ++early;
        while (late < W && s[std::size_t(W + late + 1)]) ++late;
        if (!s[std::size_t(W)]) early = late = 0;
        if (std::min(early, late) < out.slack) {
            out.slack = std::min(early, late);
            out.slackTick = i;
        }
    }
    out.tightestWindow = 2 * W + 1;
    for (int i = 1; i <= T; ++i) {
        const auto& s = safe[std::size_t(i - 1)];
        int lo = W, hi = W;
        if (!s[std::size_t(W)]) {
            out.tightestWindow = 0;
            out.tightestTick = i;
            break;
        }
        while (lo > 0 && s[std::size_t(lo - 1)]) --lo;
        while (hi < 2 * W && s[std::size_t(hi + 1)]) ++hi;
        if (hi - lo + 1 < out.tightestWindow) {
            out.tightestWindow = hi - lo + 1;
            out.tightestTick = i;
        }
    }
    for (std::size_t k = 1; k < run.points.size(); ++k) {
        out.maxStep = std::max(out.maxStep, length(run.points[k] - run.points[k - 1]));
    }
    return out;
}

}  // namespace solver
