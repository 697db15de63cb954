// SPDX-License-Identifier: MIT
// Every screen and window of one walk through the game (the contact sheet's walk):
// - nothing the player must read or press lies under an ad view, at the viewports the
//   game itself asks for on each screen size, and no frame's border runs over a view;
// - every text reaches WCAG 2.2 AA contrast against what the renderer draws behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clip/scene.hpp"
#include "draw_list.hpp"
#include "draw_list_difference.hpp"
#include "game/app/app_root.hpp"
#include "game_content.hpp"
#include "letterbox.hpp"
#include "painter.hpp"
#include "platform/headless/backend.hpp"
#include "screen_tour.hpp"
#include "shot.hpp"

namespace {

using base::Rect;
using base::Vec2;

struct GameRun {
    platform::headless::Backend backend{platform::headless::BackendDef{.appId = MIRUDAN_APP_ID}};
    std::unique_ptr<runner::Session> session;
    explicit GameRun(platform::Size visible) {
        const auto& s = gameContent().settings;
        backend.setStageSize({s.stageWidth, s.stageHeight});
        backend.setVisibleBounds(visible);
        backend.trace().keepLines(false);
        session = std::make_unique<runner::Session>(
            gameContent().library, backend,
            runner::SessionDef{.frameRate = static_cast<double>(s.frameRate),
                               .stageWidth = s.stageWidth,
                               .stageHeight = s.stageHeight});
    }
};

// The title's draw list at 640 x 960, two ticks after it shows.
void titleList(GameRun& run, render::DrawList& list) {
    run.session->start();
    ASSERT_TRUE(run.session->runUntilLabel("title", 600));
    run.session->advanceTicks(2);
    const auto box = render::Letterbox::fit(640, 960, 640, 960);
    render::DrawListBuilder builder;
    builder.build(*run.session->scene().root(), box.stageToPixels(), list);
}

Rect transformed(const base::Affine& m, const Rect& r) {
    Rect out;
    for (Vec2 p : {Vec2{r.left, r.top}, Vec2{r.right, r.top}, Vec2{r.left, r.bottom},
                   Vec2{r.right, r.bottom}})
        out.include(m.apply(p));
    return out;
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool inside(const Rect& a, const Rect& outer) {
    return a.left >= outer.left && a.right <= outer.right && a.top >= outer.top &&
           a.bottom <= outer.bottom;
}

// A veil: a shape over the whole stage, see-through. What lies beneath a window's veil
// is not in use while the window is up.
bool isVeil(const clip::Shape& shape, const base::Affine& m) {
    if (!shape.paint.fill || shape.paint.fill->a == 255 || shape.paint.fill->a == 0) return false;
    Rect r = transformed(m, clip::shapeBounds(shape));
    return r.left <= 0 && r.top <= 0 && r.right >= 640 && r.bottom >= 960;
}

struct Thing {
    std::string what;
    Rect bounds;
};

struct Frame {
    const clip::RoundRect* rect;
    clip::Paint paint;
    base::Affine m;
};

// What the player must read or press, in drawing order, and the framed boxes drawn.
struct Visible {
    std::vector<Thing> things;
    std::vector<Frame> frames;
};

void collect(const clip::Clip& clip, Visible& out) {
    if (!clip.visible() || clip.alpha() <= 0) return;
    base::Affine m = clip.worldMatrix();
    if (clip.hasPointerHandlers() && clip.enabled())
        out.things.push_back({clip.path(), clip.worldBounds()});
    clip.forEachLayer([&](const clip::Layer& layer, clip::Clip* child) {
        if (child) {
            collect(*child, out);
            return;
        }
        if (layer.isInstance()) return;
        for (const clip::Shape& shape : layer.shapes) {
            if (isVeil(shape, m)) {
                out.things.clear();
                out.frames.clear();
            }
            if (const auto* text = std::get_if<clip::Text>(&shape.geometry)) {
                if (shape.paint.fill && shape.paint.fill->a > 0)
                    out.things.push_back({clip.path() + " \"" + text->text + "\"",
                                          transformed(m, clip::shapeBounds(shape))});
            } else if (const auto* r = std::get_if<clip::RoundRect>(&shape.geometry)) {
                if (shape.paint.stroke && shape.paint.strokeWidth > 0)
                    out.frames.push_back({r, shape.paint, m});
            }
        }
    });
}

// Whether the point lies inside the rounded rectangle (x, y, w, h, radius).
bool inRounded(Vec2 p, double x, double y, double w, double h, double radius) {
    if (p.x < x || p.x > x + w || p.y < y || p.y > y + h) return false;
    double cx = std::clamp(p.x, x + radius, x + w - radius);
    double cy = std::clamp(p.y, y + radius, y + h - radius);
    return std::hypot(p.x - cx, p.y - cy) <= radius + 1e-9;
}

struct ScreenSize {
    const char* name;
    double width, height;
};

// The visible areas the start-up and banner measurements are told for, and phones and
// tablets of today (tall, squat, and the stage's own shape).
const ScreenSize kSizes[] = {
    {"Stage640x960", 640, 960},     {"Tall400x640", 400, 640},      {"Tall450x720", 450, 720},
    {"Squat720x960", 720, 960},     {"Squat600x800", 600, 800},     {"Odd750x1000", 750.5, 1000.9},
    {"Phone1080x1920", 1080, 1920}, {"Phone1125x2436", 1125, 2436}, {"Tablet1536x2048", 1536, 2048},
};

void PrintTo(const ScreenSize& size, std::ostream* os) {
    *os << size.name;
}

class ScreenLayout : public testing::TestWithParam<ScreenSize> {};

TEST_P(ScreenLayout, NothingToReadOrPressUnderAnAdAndNoBorderOverOne) {
    GameRun run({GetParam().width, GetParam().height});
    std::vector<std::string> problems;
    int stops = 0;
    std::ostringstream err;
    bool walked = desktop::walkScreens(*run.session, err, [&](const std::string& caption) {
        ++stops;
        std::vector<std::pair<std::string, Rect>> views;
        for (const auto& [id, view] : run.backend.webViews()) {
            if (view.disposed || !view.viewport) continue;
            const auto& v = *view.viewport;
            std::string page = view.url.substr(view.url.rfind('/') + 1);
            views.emplace_back(page.substr(0, page.find('?')),
                               Rect::fromXYWH(v.x, v.y, v.width, v.height));
        }
        Visible visible;
        collect(*run.session->scene().root(), visible);
        for (const auto& [page, view] : views) {
            bool banner = page == "ad.html" || page == "ad2.html";
            for (const Thing& thing : visible.things) {
                // The quiet slot label where no view opens is meant to be covered by it.
                if (!banner && inside(thing.bounds, view) &&
                    thing.what.find("\"スポンサー\"") != std::string::npos)
                    continue;
                if (overlaps(thing.bounds, view))
                    problems.push_back(caption + ": " + thing.what + " lies under " + page);
            }
            if (banner) continue;
            for (const Frame& f : visible.frames) {
                // A border (its stroke band) must go round the view, not across it.
                double half = f.paint.strokeWidth / 2;
                Rect outer = transformed(
                    f.m, Rect{f.rect->x - half, f.rect->y - half, f.rect->x + f.rect->w + half,
                              f.rect->y + f.rect->h + half});
                if (!overlaps(outer, view) || inside(outer, view)) continue;
                double sx = f.m.maxScale();
                Rect inner{outer.left + 2 * half * sx, outer.top + 2 * half * sx,
                           outer.right - 2 * half * sx, outer.bottom - 2 * half * sx};
                double radius = std::max(0.0, (f.rect->radius - half) * sx);
                bool clear = true;
                for (Vec2 c : {Vec2{view.left, view.top}, Vec2{view.right, view.top},
                               Vec2{view.left, view.bottom}, Vec2{view.right, view.bottom}})
                    clear &=
                        inRounded(c, inner.left, inner.top, inner.width(), inner.height(), radius);
                if (!clear)
                    problems.push_back(caption + ": a border at (" + std::to_string(outer.left) +
                                       ", " + std::to_string(outer.top) + ") runs over " + page);
            }
        }
        return true;
    });
    ASSERT_TRUE(walked) << err.str();
    EXPECT_EQ(stops, 12);  // the opening, then every screen and window
    std::string all;
    for (const auto& p : problems) all += p + "\n";
    EXPECT_TRUE(problems.empty()) << all;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenLayout, testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- contrast

double channel(std::uint8_t c) {
    double s = c / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}
double luminance(Uint32 argb) {
    return 0.2126 * channel((argb >> 16) & 255) + 0.7152 * channel((argb >> 8) & 255) +
           0.0722 * channel(argb & 255);
}
double contrast(Uint32 a, Uint32 b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Measured {
    std::string where, text;
    double ratio, needed;
};

// Draws the stop at 2 pixels per unit; then, for each text, the same without it: where
// the text covers a pixel fully, its colour there is measured against what is behind it.
std::vector<Measured> measureStop(const clip::Clip& root, const std::string& caption) {
    const double scale = 2;
    const int w = 1280, h = 1920;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    std::vector<Measured> out;
    {
        render::Painter painter(renderer, gameContent().settings.font);
        painter.setPixelTarget(surface);
        render::DrawListBuilder builder(1.0);
        render::DrawList list;
        builder.build(root, base::Affine{scale, 0, 0, scale, 0, 0}, list);
        painter.prepare(list);
        auto drawAll = [&](const render::DrawList& l, const Rect* only) {
            SDL_Rect clipRect{0, 0, w, h};
            if (only)
                clipRect = {static_cast<int>(only->left), static_cast<int>(only->top),
                            static_cast<int>(only->width()), static_cast<int>(only->height())};
            SDL_RenderSetClipRect(renderer, &clipRect);
            SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
            SDL_RenderFillRect(renderer, &clipRect);
            painter.draw(l, only);
            SDL_RenderPresent(renderer);
        };
        drawAll(list, nullptr);
        std::vector<Uint32> with(static_cast<Uint32*>(surface->pixels),
                                 static_cast<Uint32*>(surface->pixels) + w * h);
        // Texts beneath the last veil belong to what a window covers.
        std::size_t firstInUse = 0;
        for (std::size_t i = 0; i < list.commands.size(); ++i) {
            const auto& cmd = list.commands[i];
            if (cmd.kind != render::DrawCommand::Kind::Triangles || cmd.indexCount == 0) continue;
            if (cmd.bounds.left > 1 || cmd.bounds.top > 1 || cmd.bounds.right < w - 1 ||
                cmd.bounds.bottom < h - 1)
                continue;
            bool seeThrough = true;
            for (std::uint32_t k = 0; k < cmd.indexCount; ++k) {
                auto a = list.vertices[list.indices[cmd.firstIndex + k]].a;
                seeThrough &= a > 0 && a < 255;
            }
            if (seeThrough) firstInUse = i;
        }
        for (std::size_t i = firstInUse; i < list.commands.size(); ++i) {
            const auto& cmd = list.commands[i];
            if (cmd.kind != render::DrawCommand::Kind::Text) continue;
            const render::TextItem& item = list.texts[cmd.text];
            if (item.outline > 0 || item.color.a == 0) continue;
            Rect region{std::max(0.0, std::floor(cmd.bounds.left) - 2),
                        std::max(0.0, std::floor(cmd.bounds.top) - 2),
                        std::min<double>(w, std::ceil(cmd.bounds.right) + 2),
                        std::min<double>(h, std::ceil(cmd.bounds.bottom) + 2)};
            if (region.width() <= 0 || region.height() <= 0) continue;
            render::DrawList without = list;
            without.commands.erase(without.commands.begin() + static_cast<long>(i));
            drawAll(without, &region);
            const auto* behind = static_cast<const Uint32*>(surface->pixels);
            std::vector<double> ratios;
            double alpha = item.color.a / 255.0;
            for (int y = static_cast<int>(region.top); y < static_cast<int>(region.bottom); ++y) {
                for (int x = static_cast<int>(region.left); x < static_cast<int>(region.right);
                     ++x) {
                    Uint32 a = with[y * w + x], b = behind[y * w + x];
                    // Fully covered: the pixel is the text's colour laid over what is behind.
                    bool covered = true;
                    for (int s : {16, 8, 0}) {
                        double bg = (b >> s) & 255, got = (a >> s) & 255;
                        double fg = s == 16 ? item.color.r : s == 8 ? item.color.g : item.color.b;
                        covered &= std::abs(got - (fg * alpha + bg * (1 - alpha))) < 6;
                    }
                    if (covered && a != b) ratios.push_back(contrast(a, b));
                }
            }
            drawAll(list, &region);  // back as it was, for the texts after this one
            if (ratios.empty()) continue;
            std::sort(ratios.begin(), ratios.end());
            double ratio = ratios[ratios.size() / 10];
            // Large text: 18 pt, or 14 pt bold. A 640-unit stage is about 360 CSS pixels
            // wide on a phone, so that is 43 units, or 34 bold.
            bool large = item.size >= (item.bold ? 34 : 43);
            out.push_back({caption, item.text, ratio, large ? 3.0 : 4.5});
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return out;
}

// The window keeps one list from frame to frame and the builder lists again only what
// changed. That list draws exactly what one built afresh draws: at every stop of the walk
// (each a screen change), on every tick of the title's animation, and of stage 1 in play
// with the box dragged about while the course moves.
TEST(KeptDrawList, DrawsWhatAFreshListDrawsAtEveryStopAndTick) {
    const base::Affine toPixels{1.5, 0, 0, 1.5, 0, 0};
    render::DrawListBuilder keeper;
    render::DrawList kept;
    int builds = 0;
    std::uint64_t listedAfresh = 0;
    std::string failures;
    auto check = [&](runner::Session& game, const std::string& where) {
        const clip::Clip& root = *game.scene().root();
        keeper.build(root, toPixels, kept);
        render::DrawListBuilder fresh;
        render::DrawList want;
        fresh.build(root, toPixels, want);
        listedAfresh += fresh.clipsListed();
        if (std::string d = test::differenceOf(kept, want); !d.empty() && failures.size() < 2000)
            failures += where + " (build " + std::to_string(builds) + "): " + d + "\n";
        ++builds;
    };
    {
        GameRun run({640, 960});
        std::ostringstream err;
        bool walked = desktop::walkScreens(*run.session, err, [&](const std::string& caption) {
            check(*run.session, caption);
            return true;
        });
        ASSERT_TRUE(walked) << err.str();
    }
    GameRun run({640, 960});
    runner::Session& s = *run.session;
    s.start();
    s.runUntilLabel("title", 600);
    s.advanceTicks(2);
    ASSERT_FALSE(s.clickClip("cm/cmwind_btn"));  // the launch window, the first time
    const std::uint64_t listedBefore = keeper.clipsListed(), afreshBefore = listedAfresh;
    for (int i = 0; i < 150; ++i) {
        s.advanceTicks(1);
        check(s, "title");
    }
    // There only the hero's box and the clips above it are listed again.
    EXPECT_LT((keeper.clipsListed() - listedBefore) * 4, listedAfresh - afreshBefore);
    s.gotoLabel("game1");
    s.pointerDown(100, 900);
    s.pointerUp(100, 900);
    s.advanceTicks(1);
    const base::Vec2 box{320, 700};  // where the box starts
    s.pointerDown(box.x, box.y);
    for (int i = 0; i < 120 && s.label() == "game1"; ++i) {
        s.pointerMove(box.x + 30 * std::sin(i / 9.0), box.y - i);
        s.advanceTicks(1);
        check(s, "stage 1 in play");
    }
    EXPECT_TRUE(failures.empty()) << failures;
    EXPECT_GT(builds, 250);
}

// ---- the window's redraws

// A surface and the painter that draws on it, as the software window has them.
struct Canvas {
    SDL_Surface* surface;
    SDL_Renderer* renderer;
    std::unique_ptr<render::Painter> painter;
    Canvas(int w, int h)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888)),
          renderer(SDL_CreateSoftwareRenderer(surface)),
          painter(std::make_unique<render::Painter>(renderer, gameContent().settings.font)) {
        painter->setPixelTarget(surface);
    }
    ~Canvas() {
        painter.reset();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    void paint(const render::DrawList& list, const Rect& r) {
        SDL_Rect pixels{static_cast<int>(r.left), static_cast<int>(r.top),
                        static_cast<int>(r.width()), static_cast<int>(r.height())};
        SDL_RenderSetClipRect(renderer, &pixels);
        painter->draw(list, &r);  // over white, laid by the painter as in the window
        SDL_RenderFlush(renderer);
    }
    // The colours only: the window's alpha byte is not shown.
    std::vector<Uint32> colours() const {
        std::vector<Uint32> out(static_cast<std::size_t>(surface->w * surface->h));
        for (int y = 0; y < surface->h; ++y)
            for (int x = 0; x < surface->w; ++x)
                out[static_cast<std::size_t>(y * surface->w + x)] =
                    static_cast<const Uint32*>(surface->pixels)[y * surface->pitch / 4 + x] &
                    0xffffffu;
        return out;
    }
};

// Whether two pictures of `l` differ anywhere but under its text: SDL draws the text, and
// a text cut by a redrawn rectangle may come out a shade apart from the whole one (its
// texture is stepped from the clip's edge).
bool differOutsideText(const render::DrawList& l, std::vector<Uint32> a,
                       const std::vector<Uint32>& b, int w, int h) {
    for (const render::DrawCommand& cmd : l.commands) {
        if (cmd.kind != render::DrawCommand::Kind::Text) continue;
        for (int y = std::max(0, static_cast<int>(cmd.bounds.top) - 1);
             y < std::min(h, static_cast<int>(cmd.bounds.bottom) + 2); ++y)
            for (int x = std::max(0, static_cast<int>(cmd.bounds.left) - 1);
                 x < std::min(w, static_cast<int>(cmd.bounds.right) + 2); ++x)
                a[static_cast<std::size_t>(y * w + x)] = b[static_cast<std::size_t>(y * w + x)];
    }
    return a != b;
}

// The window redraws only what changed, over the backdrop it keeps of the lowest layers
// that stayed; every frame must still show what a whole repaint shows, to the pixel: on
// a screen that moves (the title, a stage in play), and across every screen change of the
// walk, where what lay under the backdrop changes.
TEST(ScreenRedraws, OnlyWhatChangedYetTheSamePictureAsAWholeRepaint) {
    struct Case {
        const char* name;
        double width, height;
        bool walk;  // else stage 1 in play
    };
    const Case cases[] = {
        {"the walk", 640, 960, true},
        {"the walk, scaled by a fraction", 450, 720, true},
        {"stage 1 in play", 640, 960, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun run({c.width, c.height});
        auto box = render::Letterbox::fit(640, 960, c.width, c.height);
        const int w = static_cast<int>(c.width), h = static_cast<int>(c.height);
        const Rect all{0, 0, static_cast<double>(w), static_cast<double>(h)};
        Canvas window(w, h), whole(w, h);
        render::DrawListBuilder builder;
        render::FrameDiff diff;
        render::DrawList list;
        int redrawn = 0, frames = 0;
        std::size_t deepest = 0;
        auto differ = [&](const render::DrawList& l, std::vector<Uint32> a, std::vector<Uint32> b) {
            return differOutsideText(l, std::move(a), std::move(b), w, h);
        };
        // Paints `ticks` frames; false at the first that differs.
        auto frame = [&](const std::string& where, int ticks) {
            for (int k = 0; k < ticks; ++k) {
                if (k > 0) run.session->advanceTicks(1);
                list.clear();
                builder.build(*run.session->scene().root(), box.stageToPixels(), list);
                window.painter->prepare(list);
                deepest = std::max(deepest, window.painter->backdropDepth());
                for (const Rect& r : diff.update(list, all)) {
                    window.paint(list, r);
                    ++redrawn;
                }
                whole.painter->prepare(list);
                whole.paint(list, all);
                ++frames;
                if (differ(list, window.colours(), whole.colours())) {
                    ADD_FAILURE() << where << ", frame " << k << ": the redrawn window differs";
                    return false;
                }
            }
            return true;
        };
        if (c.walk) {
            std::ostringstream err;
            // A few frames at each stop: enough for the backdrop to form before the next
            // screen replaces what it holds.
            ASSERT_TRUE(desktop::walkScreens(*run.session, err, [&](const std::string& caption) {
                return frame(caption, 5);
            })) << err.str();
        } else {
            run.session->start();
            ASSERT_TRUE(run.session->runUntilLabel("title", 600));
            run.session->root()->gotoLabel("game1");
            run.session->pointerDown(320, 480);
            run.session->pointerUp(320, 480);
            ASSERT_TRUE(frame("stage 1", 150));
        }
        EXPECT_GT(redrawn, frames / 2);  // the scenes move: there were redraws to check
        EXPECT_GT(deepest, 3u) << "the backdrop was never used";
        // The stars' and the flag's loops come round again in play.
        if (!c.walk) {
            EXPECT_GT(window.painter->regionsCopied(), 0u) << "no rectangle was copied";
        }
    }
}

// A rectangle is copied as it was painted only when the same commands reach into it:
// one that changed, came or went under it, or a window of another size, paints it again.
TEST(ScreenRedraws, AKeptRectangleIsCopiedOnlyWhenItShowsTheSameCommands) {
    auto square = [](double x, double y, double size, clip::Color fill) {
        return clip::Shape{
            clip::Polygon{{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}},
            clip::Paint{.fill = fill}};
    };
    const clip::Shape under = square(10, 10, 60, {40, 90, 200, 255});
    const clip::Shape under2 = square(10, 10, 60, {200, 60, 40, 255});
    const clip::Shape glow = square(30, 30, 30, {255, 220, 120, 128});
    const clip::Shape far = square(200, 200, 20, {0, 0, 0, 255});
    struct Case {
        const char* name;
        std::vector<const clip::Shape*> shapes;
        int size;
        bool copied;
    };
    const Case cases[] = {
        {"painted first", {&under, &glow}, 400, false},
        {"the same commands", {&under, &glow}, 400, true},
        {"another command beneath", {&under2, &glow}, 400, false},
        {"one gone", {&under2}, 400, false},
        {"one elsewhere added", {&under2, &far}, 400, true},
        {"back as at first", {&under, &glow}, 400, true},
        {"the glow moved", {&under, &glow}, 400, false},
        {"a window of another size", {&under, &glow}, 420, false},
    };
    const Rect r{0, 0, 80, 80};
    std::map<int, std::unique_ptr<Canvas>> windows;
    render::DrawListBuilder builder;
    std::uint64_t copied = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& window = windows[c.size];
        if (!window) window = std::make_unique<Canvas>(c.size, c.size);
        Canvas whole(c.size, c.size);
        const bool moved = std::string(c.name) == "the glow moved";
        render::DrawList list;
        for (const clip::Shape* shape : c.shapes)
            builder.addShape(
                *shape, moved && shape == &glow ? base::Affine{1, 0, 0, 1, 1, 0} : base::Affine{},
                1.0, list);
        window->painter->prepare(list);
        window->paint(list, r);
        whole.painter->prepare(list);
        whole.paint(list, r);
        const std::uint64_t now = window->painter->regionsCopied();
        EXPECT_EQ(now > copied, c.copied);
        copied = now;
        EXPECT_EQ(window->colours(), whole.colours());
        window->painter->endFrame();
    }
}

// The idle title's hero goes round in 72 frames, each a rectangle of a few per cent of
// the window: once it has gone round, every rectangle of the next round is copied, none
// painted, and every frame of that round still shows what a whole repaint shows.
TEST(ScreenRedraws, TheIdleTitlesWholeLoopIsCopiedOnceItHasGoneRound) {
    const int w = 640, h = 960;
    const Rect all{0, 0, static_cast<double>(w), static_cast<double>(h)};
    const auto box = render::Letterbox::fit(640, 960, w, h);
    GameRun run({static_cast<double>(w), static_cast<double>(h)});
    runner::Session& s = *run.session;
    s.start();
    ASSERT_TRUE(s.runUntilLabel("title", 600));
    s.advanceTicks(2);
    ASSERT_FALSE(s.clickClip("cm/cmwind_btn"));  // the launch window
    Canvas window(w, h), whole(w, h);
    render::DrawListBuilder builder;
    render::FrameDiff diff;
    render::DrawList list;
    constexpr int kLoop = 72;
    std::uint64_t redrawn = 0, copiedBefore = 0;
    for (int k = 0; k < 4 * kLoop; ++k) {
        s.advanceTicks(1);
        list.clear();
        builder.build(*s.scene().root(), box.stageToPixels(), list);
        window.painter->prepare(list);
        if (k == 3 * kLoop) copiedBefore = window.painter->regionsCopied();
        for (const Rect& r : diff.update(list, all)) {
            window.paint(list, r);
            if (k >= 3 * kLoop) ++redrawn;
        }
        window.painter->endFrame();
        if (k < 3 * kLoop) continue;
        // Every frame of the copied round, as a whole repaint shows it.
        whole.painter->prepare(list);
        whole.paint(list, all);
        whole.painter->endFrame();
        if (differOutsideText(list, window.colours(), whole.colours(), w, h)) {
            ADD_FAILURE() << "frame " << k << " differs from a whole repaint";
            break;
        }
    }
    EXPECT_GE(redrawn, static_cast<std::uint64_t>(kLoop));
    EXPECT_EQ(window.painter->regionsCopied() - copiedBefore, redrawn) << "rectangles painted";
}

// Before the window, the game paints the backdrop of the opening's first frame; in the
// opening it lists the title ahead (without its game logic), renders its texts and paints
// its backdrop. The frame each was made for takes it at once and must still show what a
// whole repaint shows; a backdrop painted ahead for anything else must not be taken.
TEST(ScreenRedraws, ABackdropPaintedAheadIsTakenByItsFrameAloneAndDrawsTheSame) {
    struct Case {
        const char* name;
        const char* label;  // the screen listed ahead; null: the first frame, before the window
        double scale;       // of the window's, for the list ahead
        bool taken;
    };
    const Case cases[] = {
        {"the first frame, as the game does it", nullptr, 1, true},
        {"the first frame at another scale", nullptr, 0.5, false},
        {"the title, as the game does it", "title", 1, true},
        {"another screen", "colection", 1, false},
        {"the title at another scale", "title", 0.5, false},
    };
    const auto& settings = gameContent().settings;
    const clip::ClipDef* rootDef = gameContent().library.find(settings.root);
    ASSERT_NE(rootDef, nullptr);
    const int w = 640, h = 960;
    const Rect all{0, 0, static_cast<double>(w), static_cast<double>(h)};
    const auto box = render::Letterbox::fit(640, 960, w, h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun run({static_cast<double>(w), static_cast<double>(h)});
        Canvas window(w, h), whole(w, h);
        render::DrawListBuilder builder;
        render::FrameDiff diff;
        render::DrawList list, ahead;
        // One frame as the window draws it; the backdrop's depth as it starts.
        auto frame = [&] {
            builder.build(*run.session->scene().root(), box.stageToPixels(), list);
            window.painter->prepare(list);
            const std::size_t depth = window.painter->backdropDepth();
            for (const Rect& r : diff.update(list, all)) window.paint(list, r);
            return depth;
        };
        auto label = [&] { return run.session->scene().root()->currentLabel().value_or(""); };
        // The frame it was made for and the next two, against whole repaints.
        auto sameAsWhole = [&](std::size_t depth) {
            EXPECT_EQ(depth > 0, c.taken) << "backdrop depth " << depth;
            for (int k = 0; k < 3; ++k) {
                if (k > 0) {
                    run.session->advanceTicks(1);
                    frame();
                }
                whole.painter->prepare(list);
                whole.paint(list, all);
                EXPECT_FALSE(differOutsideText(list, window.colours(), whole.colours(), w, h))
                    << "frame " << k;
            }
        };
        const base::Affine scaled =
            base::Affine{c.scale, 0, 0, c.scale, 0, 0} * box.stageToPixels();
        run.session->start();
        if (!c.label) {
            // On another thread, with a builder of its own, as the game's loading does it.
            render::DrawListBuilder own;
            render::listAhead(own, gameContent().library, settings.root, 1, settings.stageWidth,
                              settings.stageHeight, scaled, ahead);
            render::BackdropAhead first;
            std::thread([&] {
                first = render::BackdropAhead::paint(ahead, w, h, SDL_PIXELFORMAT_RGB888);
            }).join();
            ASSERT_GT(first.keys.size(), 10u);
            window.painter->takeBackdropAhead(std::move(first));
            sameAsWhole(frame());
            continue;
        }
        frame();
        run.session->advanceTicks(1);
        frame();
        render::listAhead(builder, gameContent().library, settings.root,
                          rootDef->frameOf(c.label).value(), settings.stageWidth,
                          settings.stageHeight, scaled, ahead);
        window.painter->renderTextsAhead(ahead);
        window.painter->paintBackdropAhead(ahead);
        ASSERT_GT(window.painter->backdropAheadDepth(), 10u);
        std::size_t depth = 0;
        for (int k = 0; k < 600 && label() != "title"; ++k) {
            run.session->advanceTicks(1);
            depth = frame();
        }
        ASSERT_EQ(label(), "title");
        sameAsWhole(depth);
    }
}

// The title's texts rendered on another thread before there is a painter (outlined, bold,
// at several sizes) serve its frame: nothing is rendered again or put away meanwhile, and
// the picture is the one of texts rendered in place, text pixels included.
TEST(ScreenRedraws, TextsRenderedAheadDrawAsTextsRenderedInPlace) {
    GameRun run({640, 960});
    render::DrawList list;
    ASSERT_NO_FATAL_FAILURE(titleList(run, list));
    render::Fonts fonts;
    render::TextsAhead ahead;
    std::thread([&] {
        fonts = render::Fonts::open(gameContent().settings.font);
        ahead = render::TextsAhead::render(fonts, list);
    }).join();
    const std::size_t rendered = ahead.texts.size();
    ASSERT_GT(rendered, 10u);
    Canvas early(640, 960), inPlace(640, 960);
    early.painter = std::make_unique<render::Painter>(early.renderer, std::move(fonts));
    early.painter->setPixelTarget(early.surface);
    early.painter->takeTextsAhead(std::move(ahead));
    EXPECT_EQ(early.painter->textsKept(), rendered);
    // Waiting for their frame (an opening longer than a second), they stay textures.
    for (int k = 0; k < 90; ++k) early.painter->endFrame();
    EXPECT_EQ(early.painter->textsPutAway(), 0u);
    const Rect all{0, 0, 640, 960};
    for (Canvas* c : {&early, &inPlace}) {
        c->painter->prepare(list);
        c->paint(list, all);
    }
    EXPECT_EQ(early.painter->textsKept(), rendered) << "a text rendered ahead was not found";
    EXPECT_TRUE(early.colours() == inPlace.colours());
}

// A text undrawn for a while is put away as its letters' alpha and made a texture again
// when drawn: the title's texts, outlined and bold among them, come back to the pixel.
TEST(ScreenRedraws, TextsPutAwayDrawTheSameWhenTheyComeBack) {
    GameRun run({640, 960});
    render::DrawList list;
    ASSERT_NO_FATAL_FAILURE(titleList(run, list));
    const Rect all{0, 0, 640, 960};
    Canvas canvas(640, 960);
    canvas.painter->prepare(list);
    canvas.paint(list, all);
    const std::vector<Uint32> before = canvas.colours();
    const std::size_t kept = canvas.painter->textsKept();
    ASSERT_GT(kept, 10u);
    EXPECT_EQ(canvas.painter->textsPutAway(), 0u);
    for (int k = 0; k < 90; ++k) canvas.painter->endFrame();  // a screen without them
    EXPECT_EQ(canvas.painter->textsPutAway(), kept);
    canvas.painter->prepare(list);
    EXPECT_EQ(canvas.painter->textsPutAway(), 0u);
    EXPECT_EQ(canvas.painter->textsKept(), kept);
    canvas.paint(list, all);
    EXPECT_TRUE(canvas.colours() == before);
}

TEST(ScreenContrast, EveryTextMeetsWcagAA) {
    GameRun run({640, 960});
    std::vector<Measured> all;
    std::ostringstream err;
    bool walked = desktop::walkScreens(*run.session, err, [&](const std::string& caption) {
        auto measured = measureStop(*run.session->scene().root(), caption);
        all.insert(all.end(), measured.begin(), measured.end());
        return true;
    });
    ASSERT_TRUE(walked) << err.str();
    std::string failing, report;
    for (const auto& m : all) {
        std::ostringstream line;
        line << m.where << ": \"" << m.text << "\" " << std::fixed << std::setprecision(2)
             << m.ratio << " (needs " << m.needed << ")\n";
        report += line.str();
        if (m.ratio < m.needed) failing += line.str();
    }
    if (std::getenv("MIRUDAN_CONTRAST_REPORT")) std::cout << report;
    EXPECT_GT(all.size(), 40u);
    EXPECT_TRUE(failing.empty()) << failing;
}

}  // namespace
