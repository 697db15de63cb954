// SPDX-License-Identifier: MIT
#include "finger.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <sstream>

#include "game/app/app_root.hpp"
#include "game/rules.hpp"
#include "probe.hpp"

namespace solver {

namespace {

constexpr double kPi = 3.14159265358979323846;

// splitmix64: small, fast and the same everywhere.
std::uint64_t nextRandom(std::uint64_t& s) {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::uint64_t mixed(std::uint64_t a, std::uint64_t b) {
    std::uint64_t s = a * 0x9e3779b97f4a7c15ull + b;
    return nextRandom(s);
}

Vec2 lerp(Vec2 a, Vec2 b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

}  // namespace

Wobble::Wobble(double rms, double hz, double frameRate, std::uint64_t seed) : state_(seed) {
    a_ = std::exp(-2 * kPi * hz / frameRate);
    // Two one-poles in a row, y_k = a y_{k-1} + (1 - a) x_k each: with unit white noise in,
    // the output's variance is (1 - a)^4 (1 + a^2) / (1 - a^2)^3.
    const double one = 1 - a_;
    const double variance = one * one * one * one * (1 + a_ * a_) / std::pow(1 - a_ * a_, 3.0);
    gain_ = variance > 0 ? rms / std::sqrt(variance) : 0;
}

double Wobble::gaussian() {
    if (spare_) {
        const double v = *spare_;
        spare_.reset();
        return v;
    }
    // Box-Muller on two uniforms in (0, 1].
    const double u1 = (double(nextRandom(state_) >> 11) + 1) * 0x1.0p-53;
    const double u2 = double(nextRandom(state_) >> 11) * 0x1.0p-53;
    const double r = std::sqrt(-2 * std::log(u1));
    spare_ = r * std::sin(2 * kPi * u2);
    return r * std::cos(2 * kPi * u2);
}

Wobble::Step Wobble::next() {
    const double one = 1 - a_;
    x1_ = a_ * x1_ + one * gaussian() * gain_;
    x2_ = a_ * x2_ + one * x1_;
    y1_ = a_ * y1_ + one * gaussian() * gain_;
    y2_ = a_ * y2_ + one * y1_;
    return {x2_, y2_};
}

std::vector<Vec2> fingerPath(const Run& meant, const FingerModel& model, std::uint64_t seed,
                             int ticks, double frameRate, std::optional<Vec2> goal) {
    std::vector<Vec2> out;
    if (meant.points.empty()) return out;
    // The meant path, and past its end on towards the goal at the run's last pace.
    std::vector<Vec2> path = meant.points;
    const int extra = ticks + static_cast<int>(std::ceil(model.delay + 6 * model.jitter)) + 2;
    if (goal) {
        double pace = 4;
        if (path.size() >= 2) pace = std::max(pace, length(path.back() - path[path.size() - 2]));
        for (int k = 0; k < extra; ++k) {
            const Vec2 d = *goal - path.back();
            const double len = length(d);
            path.push_back(len <= pace ? *goal : path.back() + d * (pace / len));
        }
    }
    auto at = [&](double u) {
        if (u <= 0) return path.front();
        const double last = double(path.size() - 1);
        if (u >= last) return path.back();
        const auto i = static_cast<std::size_t>(std::floor(u));
        return lerp(path[i], path[i + 1], u - double(i));
    };
    Wobble wobble(model.wobble, model.wobbleHz, frameRate, mixed(seed, 1));
    Wobble lag(model.jitter, model.jitterHz, frameRate, mixed(seed, 2));
    Vec2 finger = path.front();
    out.reserve(std::size_t(ticks));
    for (int k = 1; k <= ticks; ++k) {
        const auto w = wobble.next();
        const double late = std::max(0.0, model.delay + lag.next().x);
        const Vec2 target = at(double(k) - late) + Vec2{w.x, w.y};
        if (model.pace > 0) {
            const Vec2 d = target - finger;
            const double len = length(d);
            finger = len <= model.pace ? target : finger + d * (model.pace / len);
        } else {
            finger = target;
        }
        out.push_back(finger);
    }
    return out;
}

HumanResult playAsHuman(const content::Content& content, int stage, const Run& meant,
                        const FingerModel& model, int seeds) {
    HumanResult result;
    result.stage = stage;
    if (!meant.found || meant.points.empty()) {
        result.error = "no run to play";
        return result;
    }
    const double rate = content.settings.frameRate;
    const std::string label = game::AppRoot::gameLabel(stage);
    // Time enough to be late, and two seconds to finish onto the flag.
    const int ticks = meant.goalTick + static_cast<int>(std::ceil(model.delay + 6 * model.jitter)) +
                      static_cast<int>(2 * rate);
    for (int seed = 0; seed < seeds; ++seed) {
        Probe probe(content, stage, Probe::Box::InPlay);
        if (probe.error()) {
            result.error = *probe.error();
            return result;
        }
        std::optional<Vec2> goal;
        if (const auto g = probe.world().goal)
            goal = Vec2{(g->left + g->right) / 2, (g->top + g->bottom) / 2};
        const auto finger = fingerPath(
            meant, model, mixed(std::uint64_t(stage), std::uint64_t(seed)), ticks, rate, goal);
        auto& session = probe.session();
        auto& backend = probe.backend();
        session.pointerDown(meant.points.front().x, meant.points.front().y);
        bool ended = false;
        for (const Vec2& p : finger) {
            session.pointerMove(p.x, p.y);
            probe.tick();
            const bool goalFired = backend.lastPlaybackOf("Jin").has_value();
            const bool failed = backend.lastPlaybackOf("Scream").has_value();
            if (goalFired && !failed) {
                ++result.clears;
                if (session.root()->result_score == 3) ++result.threeStars;
                ended = true;
            } else if (failed && !goalFired) {
                ended = true;
            } else if (failed && goalFired) {
                // Both in one tick: the screen that follows decides.
                session.runUntilLabel("result", static_cast<long long>(2 * rate) + 10);
                if (session.label() == "result") {
                    ++result.clears;
                    if (session.root()->result_score == 3) ++result.threeStars;
                }
                ended = true;
            }
            if (ended || session.label() != label) break;
        }
        ++result.plays;
    }
    return result;
}

Run displaced(const Run& run, int early, Vec2 shift) {
    Run out = run;
    if (run.points.empty()) return out;
    out.points.assign(1, run.points.front());
    // Late: the press is held longer; early: the first moves are skipped.
    for (int k = 0; k < -early; ++k) out.points.push_back(run.points.front());
    for (std::size_t k = 1 + std::size_t(std::max(early, 0)); k < run.points.size(); ++k)
        out.points.push_back(run.points[k] + shift);
    out.goalTick = run.goalTick - early;
    return out;
}

Robustness playDisplaced(const content::Content& content, int stage, const Run& meant) {
    // A finger that follows the meant path exactly: no wobble, no lag.
    const FingerModel exact{.wobble = 0, .wobbleHz = 2, .delay = 0, .jitter = 0};
    Robustness r;
    auto threeStars = [&](const Run& run) {
        const auto h = playAsHuman(content, stage, run, exact, 1);
        if (!h.error.empty()) r.error = h.error;
        return h.threeStars == 1;
    };
    r.exact = threeStars(meant);
    r.early = threeStars(displaced(meant, 1, {}));
    r.late = threeStars(displaced(meant, -1, {}));
    if (r.early && r.late) {
        r.wholeSlack = 1;
        while (r.wholeSlack < kWholeSlackCap &&
               threeStars(displaced(meant, r.wholeSlack + 1, {})) &&
               threeStars(displaced(meant, -(r.wholeSlack + 1), {})))
            ++r.wholeSlack;
    }
    const double d = std::sqrt(0.5);
    for (const Vec2 shift : {Vec2{1, 0}, Vec2{-1, 0}, Vec2{0, 1}, Vec2{0, -1}, Vec2{d, d},
                             Vec2{d, -d}, Vec2{-d, d}, Vec2{-d, -d}})
        r.shifts += threeStars(displaced(meant, 0, shift)) ? 1 : 0;
    return r;
}

std::optional<Run> runOfReplay(const std::string& script, std::string* error) {
    auto fail = [&](const std::string& what) -> std::optional<Run> {
        if (error) *error = what;
        return std::nullopt;
    };
    std::istringstream in(script);
    std::string line;
    int lineNo = 0;
    std::optional<Vec2> press, finger;
    std::vector<Vec2> during;  // the finger during each tick
    auto number = [](const std::string& s, double& v) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        return ec == std::errc{} && end == s.data() + s.size();
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string cmd, a, b;
        words >> cmd >> a >> b;
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (cmd == "press" || cmd == "move") {
            double x = 0, y = 0;
            if (!number(a, x) || !number(b, y)) return fail(where + "'" + cmd + "' needs x and y");
            if (cmd == "press") {
                if (press) return fail(where + "a second press");
                press = Vec2{x, y};
            } else if (!press) {
                return fail(where + "a move before the press");
            }
            finger = Vec2{x, y};
        } else if (cmd == "tick") {
            double n = 0;
            if (!number(a, n) || n < 1 || n != std::floor(n))
                return fail(where + "'tick' needs a whole number of ticks");
            if (!press) continue;  // ticks before the press: none in a replay
            for (int k = 0; k < int(n); ++k) during.push_back(*finger);
        }
    }
    if (!press) return fail("no press: not a replay of a run");
    if (during.empty()) return fail("no ticks after the press");
    Run run;
    run.found = true;
    run.goalTick = int(during.size());
    run.points.push_back(*press);
    // points[k] is where the finger is during tick k; the goal tick keeps the last point.
    for (std::size_t k = 0; k + 1 < during.size(); ++k) run.points.push_back(during[k]);
    return run;
}

double rankCorrelation(const std::vector<double>& values) {
    const std::size_t n = values.size();
    if (n < 2) return 0;
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> rank(n);
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j + 1 < n && values[order[j + 1]] == values[order[i]]) ++j;
        const double mean = (double(i) + double(j)) / 2 + 1;
        for (std::size_t k = i; k <= j; ++k) rank[order[k]] = mean;
        i = j + 1;
    }
    // Pearson's correlation of the ranks with 1..n.
    const double mean = (double(n) + 1) / 2;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = double(i + 1) - mean, y = rank[i] - mean;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
    }
    return syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}

std::vector<std::string> floorProblems(const std::vector<HumanResult>& results) {
    std::vector<std::string> out;
    auto percent = [](double r) {
        return std::to_string(static_cast<int>(std::lround(r * 100))) + " %";
    };
    std::vector<double> rates;
    for (const auto& r : results) {
        if (!r.error.empty()) {
            out.push_back("stage " + std::to_string(r.stage) + ": " + r.error);
            continue;
        }
        rates.push_back(r.clearRate());
        const double floor = r.stage <= 5 ? 0.95 : 0.30;
        if (r.clearRate() + 1e-9 < floor) {
            out.push_back("stage " + std::to_string(r.stage) + " clears " + percent(r.clearRate()) +
                          " of the time, under its floor of " + percent(floor));
        }
        if (r.stage <= 5 && r.threeStarRate() + 1e-9 < 0.80) {
            out.push_back("stage " + std::to_string(r.stage) + " takes three stars " +
                          percent(r.threeStarRate()) + " of the time, under its floor of 80 %");
        }
    }
    if (results.size() == game::kStageCount && rates.size() == game::kStageCount) {
        const double rho = rankCorrelation(rates);
        if (rho > -0.8) {
            char buf[128];
            std::snprintf(buf, sizeof buf,
                          "the clear rate does not fall steadily over the stages: rank "
                          "correlation %.2f, above -0.80",
                          rho);
            out.push_back(buf);
        }
    }
    return out;
}

std::vector<std::string> marginProblems(int stage, const Metrics& m) {
    std::vector<std::string> out;
    const std::string n = "stage " + std::to_string(stage);
    char buf[160];
    if (m.margin + 1e-9 < 8) {
        std::snprintf(buf, sizeof buf, " has a margin of %.0f units at tick %d, under 8", m.margin,
                      m.marginTick);
        out.push_back(n + buf);
    }
    if (m.slack < 4) {
        std::snprintf(buf, sizeof buf, " has a slack of %d ticks at tick %d, under 4", m.slack,
                      m.slackTick);
        out.push_back(n + buf);
    }
    if (m.starEntry + 1e-9 < 10) {
        std::snprintf(buf, sizeof buf, " enters a star by %.0f units, under 10", m.starEntry);
        out.push_back(n + buf);
    }
    return out;
}

std::vector<std::string> orderProblems(const std::vector<HumanResult>& results) {
    std::vector<std::string> out;
    std::array<double, game::kStageCount + 1> rate{};
    std::array<bool, game::kStageCount + 1> known{};
    for (const auto& r : results) {
        if (game::isStage(r.stage) && r.error.empty()) {
            rate[std::size_t(r.stage)] = r.clearRate();
            known[std::size_t(r.stage)] = true;
        }
    }
    auto percent = [](double r) {
        return std::to_string(static_cast<int>(std::lround(r * 100))) + " %";
    };
    for (std::size_t b = 0; b < kBlocks.size(); ++b) {
        const auto [first, last] = kBlocks[b];
        for (int n = first + 1; n <= last; ++n) {
            if (known[std::size_t(n)] && known[std::size_t(n - 1)] &&
                rate[std::size_t(n)] > rate[std::size_t(n - 1)] + 1e-9) {
                out.push_back("stage " + std::to_string(n) + " (" + percent(rate[std::size_t(n)]) +
                              ") is easier than stage " + std::to_string(n - 1) + " (" +
                              percent(rate[std::size_t(n - 1)]) + ") before it in its block");
            }
        }
        if (b >= 2) {
            const int earlier = kBlocks[b - 2][1];
            if (known[std::size_t(first)] && known[std::size_t(earlier)] &&
                rate[std::size_t(first)] > rate[std::size_t(earlier)] + 1e-9) {
                out.push_back(
                    "stage " + std::to_string(first) + " (" + percent(rate[std::size_t(first)]) +
                    ") starts its block easier than stage " + std::to_string(earlier) + " (" +
                    percent(rate[std::size_t(earlier)]) + "), the end of the block two before");
            }
        }
    }
    return out;
}

}  // namespace solver
