// SPDX-License-Identifier: MIT
#include "pictures.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "draw_list.hpp"
#include "painter.hpp"
#include "probe.hpp"

namespace solver {

namespace {

using clip::Color;

constexpr Color kInk{0x3a, 0x26, 0x18, 255};
constexpr Color kPaper{0xf7, 0xef, 0xe0, 255};
constexpr Color kThreeStars{0xe0, 0x1e, 0x84, 255};
constexpr Color kNoStars{0x1c, 0x9c, 0xd8, 255};
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kGrid{0x3a, 0x26, 0x18, 40};
constexpr Color kWarning{0xd6, 0x2f, 0x2f, 255};

clip::Paint fillPaint(Color c) {
    clip::Paint p;
    p.fill = c;
    return p;
}

clip::Paint strokePaint(Color c) {
    clip::Paint p;
    p.stroke = c;
    return p;
}

// A picture being drawn: blitted surfaces and shapes, in the order given.
class Canvas {
public:
    Canvas(int w, int h, const std::string& font, Color background) {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!surface_) return;
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        if (!renderer_) return;
        painter_ = std::make_unique<render::Painter>(renderer_, font);
        SDL_SetRenderDrawColor(renderer_, background.r, background.g, background.b, background.a);
        SDL_RenderClear(renderer_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() {
        painter_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    [[nodiscard]] bool ok() const { return painter_ != nullptr; }

    void shape(const clip::Geometry& g, clip::Paint paint, const base::Affine& m = {}) {
        shapes_.emplace_back(g, paint);
        builder_.addShape(shapes_.back(), m, 1.0, list_);
    }
    void line(std::vector<Vec2> points, double width, Color c, const base::Affine& m = {}) {
        if (points.size() < 2) return;
        shape(clip::Polyline{std::move(points), width, clip::LineJoin::Round, clip::LineCap::Round,
                             false},
              strokePaint(c), m);
    }
    void dot(Vec2 at, double r, Color c, const base::Affine& m = {}) {
        shape(clip::Circle{at, r}, fillPaint(c), m);
    }
    void box(double x, double y, double w, double h, double r, Color c) {
        shape(clip::RoundRect{x, y, w, h, r}, fillPaint(c));
    }
    void text(const std::string& s, double size, Vec2 at, clip::TextAlign align, Color c,
              bool bold = false) {
        shape(clip::Text{s, size, at, align, bold}, fillPaint(c));
    }
    /// Copies a surface in at (x, y); shapes given before it are drawn under it.
    void blit(SDL_Surface* src, int x, int y) {
        flush();
        SDL_Rect at{x, y, src->w, src->h};
        SDL_BlitSurface(src, nullptr, surface_, &at);
    }
    bool save(const std::filesystem::path& png) {
        flush();
        return render::savePng(surface_, png.string());
    }

private:
    void flush() {
        painter_->draw(list_);
        SDL_RenderFlush(renderer_);
        list_.clear();
    }

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<render::Painter> painter_;
    render::DrawListBuilder builder_{1.0};
    render::DrawList list_;
    std::deque<clip::Shape> shapes_;  // the builder keeps pointers to shapes for its cache
};

std::string fixed(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// A round number at or above v: 1, 2 or 5 times a power of ten.
double niceCeiling(double v) {
    if (!(v > 0)) return 1;
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (v <= m * p) return m * p;
    }
    return 10 * p;
}

}  // namespace

bool drawAtlas(const content::Content& content, const std::vector<StageReport>& reports,
               const std::filesystem::path& png) {
    const auto& settings = content.settings;
    constexpr int kColumns = 8, kMargin = 12, kLabel = 30, kTitle = 64;
    constexpr double kScale = 0.25;
    const int tileW = static_cast<int>(std::lround(settings.stageWidth * kScale));
    const int tileH = static_cast<int>(std::lround(settings.stageHeight * kScale));
    const int rows = (static_cast<int>(reports.size()) + kColumns - 1) / kColumns;
    const int width = kMargin + kColumns * (tileW + kMargin);
    const int height = kTitle + rows * (tileH + kLabel + kMargin) + kMargin;
    Canvas canvas(width, height, settings.font, kPaper);
    if (!canvas.ok()) {
        std::cerr << "mirudan-solve: cannot draw the atlas: " << SDL_GetError() << "\n";
        return false;
    }
    canvas.text("Stages at their first frame, with the solver's paths", 26, {double(kMargin), 34},
                clip::TextAlign::Left, kInk, true);
    canvas.text("magenta: three stars   blue: no stars", 18, {double(kMargin), 56},
                clip::TextAlign::Left, kInk);
    for (std::size_t k = 0; k < reports.size(); ++k) {
        const auto& r = reports[k];
        const int x = kMargin + static_cast<int>(k % kColumns) * (tileW + kMargin);
        const int y = kTitle + static_cast<int>(k / kColumns) * (tileH + kLabel + kMargin);
        Probe probe(content, r.stage, Probe::Box::InPlay);
        if (!probe.error()) {
            SDL_Surface* tile =
                render::renderToSurface(*probe.session().scene().root(), settings.stageWidth,
                                        settings.stageHeight, kScale, 3, settings.font);
            if (tile) {
                canvas.blit(tile, x, y);
                SDL_FreeSurface(tile);
            }
        }
        const base::Affine toTile{kScale, 0, 0, kScale, double(x), double(y)};
        for (const auto* run : {&r.noStars, &r.allStars}) {
            if (!run->found) continue;
            const Color c = run == &r.allStars ? kThreeStars : kNoStars;
            const double w = run == &r.allStars ? 12 : 8;
            canvas.line(run->points, w + 8, kWhite, toTile);
            canvas.line(run->points, w, c, toTile);
            canvas.dot(run->points.back(), w * 1.2, c, toTile);
        }
        const bool good = r.allStars.found && r.allStarsCheck.ok;
        std::string label = std::to_string(r.stage) + "   ";
        label +=
            good ? fixed(r.allStars.goalTick / double(settings.frameRate), 1) + " s" : "not proven";
        canvas.text(label, 18, {double(x + 4), double(y + tileH + 22)}, clip::TextAlign::Left,
                    good ? kInk : kWarning, true);
    }
    return canvas.save(png);
}

bool drawPlot(const content::Content& content, const std::vector<StageReport>& reports,
              const SearchDef& def, const std::filesystem::path& png) {
    const double fps = content.settings.frameRate;
    struct Series {
        std::string name;
        Color color;
        std::function<std::optional<double>(const StageReport&)> value;
    };
    struct Panel {
        std::string title;
        std::vector<Series> series;
        std::optional<double> limit;  // a reference line
        std::string limitName;
        double fixedMax = 0;  // the scale's top, when it is not the data's
    };
    auto found = [](const StageReport& r) { return r.allStars.found && r.allStarsCheck.ok; };
    const std::vector<Panel> panels = {
        {"Time to the goal at the speed limit (s)",
         {{"three stars", kThreeStars,
           [&](const StageReport& r) -> std::optional<double> {
               if (!found(r) || !r.fastest.found) return std::nullopt;
               return r.fastest.goalTick / fps;
           }},
          {"fastest clear", kNoStars,
           [&](const StageReport& r) -> std::optional<double> {
               if (!r.cleared) return std::nullopt;
               return r.firstClearTick / fps;
           }}},
         std::nullopt,
         ""},
        {"Narrowest course width on the three-star path (units)",
         {{"width", kThreeStars,
           [&](const StageReport& r) -> std::optional<double> {
               if (!found(r)) return std::nullopt;
               return r.metrics.narrowestWidth;
           }}},
         std::nullopt,
         ""},
        {"Spatial margin of the three-star path (units)",
         {{"margin", kThreeStars,
           [&](const StageReport& r) -> std::optional<double> {
               if (!found(r)) return std::nullopt;
               return r.metrics.margin;
           }}},
         8.0,
         "floor"},
        {"Timing slack of the three-star path (ticks; 30 or more drawn at 30)",
         {{"slack", kThreeStars,
           [&](const StageReport& r) -> std::optional<double> {
               if (!found(r)) return std::nullopt;
               return std::min(r.metrics.slack, 30);
           }}},
         4.0,
         "floor"},
        {"Played by the finger model: clears and three stars (%)",
         {{"clears", kThreeStars,
           [&](const StageReport& r) -> std::optional<double> {
               if (!r.human || r.human->plays == 0) return std::nullopt;
               return 100 * r.human->clearRate();
           }},
          {"three stars", kNoStars,
           [&](const StageReport& r) -> std::optional<double> {
               if (!r.human || r.human->plays == 0) return std::nullopt;
               return 100 * r.human->threeStarRate();
           }}},
         30.0,
         "floor",
         100},
        {"Finger speed needed for three stars (units per tick)",
         {{"speed", kThreeStars,
           [&](const StageReport& r) -> std::optional<double> {
               if (!found(r)) return std::nullopt;
               return r.metrics.maxStep;
           }}},
         def.maxStep,
         "the limit"},
    };

    constexpr int kWidth = 1280, kLeft = 90, kRight = 40, kTop = 70, kPanelH = 180, kGap = 56;
    const int height = kTop + static_cast<int>(panels.size()) * (kPanelH + kGap) + 10;
    Canvas canvas(kWidth, height, content.settings.font, kPaper);
    if (!canvas.ok()) {
        std::cerr << "mirudan-solve: cannot draw the plot: " << SDL_GetError() << "\n";
        return false;
    }
    canvas.text("Difficulty over the stages (finger speed limit " + fixed(def.maxStep, 0) +
                    " units per tick)",
                26, {double(kLeft), 40}, clip::TextAlign::Left, kInk, true);
    const double plotW = kWidth - kLeft - kRight;
    const int n = static_cast<int>(reports.size());
    auto xOf = [&](int i) { return kLeft + (n > 1 ? plotW * i / (n - 1) : plotW / 2); };
    for (std::size_t p = 0; p < panels.size(); ++p) {
        const Panel& panel = panels[p];
        const double top = kTop + double(p) * (kPanelH + kGap) + 26;
        const double bottom = top + kPanelH - 26;
        double maxValue = panel.limit.value_or(0);
        for (const auto& s : panel.series) {
            for (const auto& r : reports) maxValue = std::max(maxValue, s.value(r).value_or(0));
        }
        const double yMax = panel.fixedMax > 0 ? panel.fixedMax : niceCeiling(maxValue * 1.05);
        auto yOf = [&](double v) { return bottom - (bottom - top) * v / yMax; };
        canvas.text(panel.title, 20, {double(kLeft), top - 8}, clip::TextAlign::Left, kInk, true);
        canvas.box(kLeft, top, plotW, bottom - top, 0, Color{255, 255, 255, 150});
        for (int g = 0; g <= 5; ++g) {
            const double v = yMax * g / 5;
            canvas.line({{double(kLeft), yOf(v)}, {kLeft + plotW, yOf(v)}}, 1, kGrid);
            canvas.text(fixed(v, yMax < 5 ? 1 : 0), 14, {kLeft - 8.0, yOf(v) + 5},
                        clip::TextAlign::Right, kInk);
        }
        for (int i = 0; i < n; ++i) {
            if (reports.size() > 10 && reports[std::size_t(i)].stage % 5 != 0 && i != 0) continue;
            canvas.text(std::to_string(reports[std::size_t(i)].stage), 14, {xOf(i), bottom + 18},
                        clip::TextAlign::Center, kInk);
        }
        if (panel.limit) {
            canvas.line({{double(kLeft), yOf(*panel.limit)}, {kLeft + plotW, yOf(*panel.limit)}}, 2,
                        kWarning);
            canvas.text(panel.limitName, 14, {kLeft + plotW - 4, yOf(*panel.limit) - 6},
                        clip::TextAlign::Right, kWarning);
        }
        double legendX = kLeft + plotW;
        for (auto s = panel.series.rbegin(); s != panel.series.rend(); ++s) {
            std::vector<Vec2> points;
            for (int i = 0; i < n; ++i) {
                const auto& r = reports[std::size_t(i)];
                if (auto v = s->value(r)) {
                    points.push_back({xOf(i), yOf(*v)});
                } else {
                    canvas.line(points, 3, s->color);
                    points.clear();
                    canvas.text("x", 18, {xOf(i), bottom - 4}, clip::TextAlign::Center, kWarning,
                                true);
                }
            }
            canvas.line(points, 3, s->color);
            for (int i = 0; i < n; ++i) {
                if (auto v = s->value(reports[std::size_t(i)]))
                    canvas.dot({xOf(i), yOf(*v)}, 4.5, s->color);
            }
            if (panel.series.size() > 1) {
                canvas.text(s->name, 16, {legendX, top - 8}, clip::TextAlign::Right, s->color,
                            true);
                legendX -= 16.0 * 0.6 * double(s->name.size()) + 24;
            }
        }
    }
    canvas.text("stage", 16, {kLeft + plotW / 2, double(height) - 6}, clip::TextAlign::Center,
                kInk);
    return canvas.save(png);
}

}  // namespace solver
