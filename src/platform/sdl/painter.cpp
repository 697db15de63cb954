// SPDX-License-Identifier: MIT
#include "painter.hpp"

#include "raster.hpp"
#include "unsaved_notice.hpp"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>
#ifdef __linux__
#include <sched.h>
#endif

namespace render {

static_assert(sizeof(Vertex) == sizeof(SDL_Vertex), "Vertex must be laid out as SDL_Vertex");
static_assert(offsetof(Vertex, r) == offsetof(SDL_Vertex, color));
static_assert(offsetof(Vertex, u) == offsetof(SDL_Vertex, tex_coord));

namespace {

// Takes the larger alpha of the outline and of the letters placed `offset` pixels in.
void fillInLetters(SDL_Surface* outlined, SDL_Surface* letters, int offset) {
    if (outlined->format->format != SDL_PIXELFORMAT_ARGB8888 ||
        letters->format->format != SDL_PIXELFORMAT_ARGB8888)
        return;
    SDL_LockSurface(outlined);
    SDL_LockSurface(letters);
    for (int y = 0; y < letters->h && y + offset < outlined->h; ++y) {
        const auto* from = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(letters->pixels) + y * letters->pitch);
        auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(outlined->pixels) +
                                             (y + offset) * outlined->pitch) +
                   offset;
        for (int x = 0; x < letters->w && x + offset < outlined->w; ++x) {
            Uint32 a = from[x] >> 24, b = to[x] >> 24;
            if (a > b) to[x] = (a << 24) | 0xffffff;
        }
    }
    SDL_UnlockSurface(letters);
    SDL_UnlockSurface(outlined);
}

// Text textures unused for this many frames are dropped; sooner when the same words were
// drawn at another size on the next frame (a zoom leaves one texture a frame behind it:
// the opening's trail held 5 MB, and what the heap grows to it keeps). A text rendered
// ahead for a frame to come is not part of a trail until it is drawn.
constexpr std::uint64_t kTextLifetimeFrames = 300;
// A kept rectangle unused this many frames goes: a few cycles of the loops that reuse
// them (a star's pulse is 48 frames, the flag's 40).
constexpr std::uint64_t kKeptRegionFrames = 150;
// Rectangles are kept only up to this share of the window each, and twice the window's
// pixels in all: small animated pieces, not screen changes. One copied back is part of a
// loop and leaves that room to others: loops may hold twice the window's pixels more (the
// title's hero goes round in 72 rectangles of 3.7 % of the window each).
constexpr int kKeptRegionShare = 16;
constexpr std::size_t kKeptWindows = 2;
constexpr std::size_t kLoopWindows = 2;
constexpr std::uint64_t kSupersededTextFrames = 2;
// Frames a text goes undrawn before its texture is put away as its alpha alone.
constexpr std::uint64_t kTextPutAwayFrames = 60;
constexpr int kMaxTextPixels = 1024;

}  // namespace

// A few threads that paint bands of rows of one repaint with the event thread: each takes
// the next band until none is left. The pixels do not depend on how the rows are cut.
class Painter::Bands {
public:
    explicit Bands(int threads) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    Bands(const Bands&) = delete;
    Bands& operator=(const Bands&) = delete;
    ~Bands() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    [[nodiscard]] int threads() const { return static_cast<int>(threads_.size()); }
    // Calls job(band) for every band in [0, count), here and on the threads; returns when
    // all are done.
    void run(int count, const std::function<void(int)>& job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            count_ = count;
            next_ = 0;
            left_ = count;
            ++round_;
        }
        wake_.notify_all();
        take();
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return left_ == 0; });
        job_ = nullptr;
    }

private:
    void work() {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || round_ != seen; });
                if (stop_) return;
                seen = round_;
            }
            take();
        }
    }
    void take() {
        for (;;) {
            int band = 0;
            const std::function<void(int)>* job = nullptr;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!job_ || next_ >= count_) return;
                band = next_++;
                job = job_;
            }
            (*job)(band);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--left_ == 0) done_.notify_all();
        }
    }
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0, next_ = 0, left_ = 0;
    std::uint64_t round_ = 0;
    bool stop_ = false;
};

namespace {

// The cores this process may run on, at most four: the band threads are one fewer.
int usableCores() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
#endif
    return std::clamp(cores, 1, 4);
}

// Repaints smaller than this many pixels stay on the event thread.
constexpr double kBandedPixels = 256.0 * 256.0;

}  // namespace

namespace {

// The regular and the bold file for a font path: the other weight sits next to it
// ("...-Bold.ttc" <-> "...-Regular.ttc"); without it (empty), bold is the regular face
// made bold.
std::pair<std::string, std::string> facePaths(const std::string& fontPath) {
    auto sibling = [&](const char* from, const char* to) -> std::string {
        auto at = fontPath.rfind(from);
        if (at == std::string::npos) return {};
        std::string path = fontPath;
        path.replace(at, std::strlen(from), to);
        std::error_code ec;
        return std::filesystem::exists(path, ec) ? path : std::string{};
    };
    if (std::string r = sibling("Bold", "Regular"); !r.empty()) return {r, fontPath};
    return {fontPath, sibling("Regular", "Bold")};
}

// The cut copy of `source` that fonts.txt in `folder` names; empty when none.
std::string cutCopyOf(const std::filesystem::path& folder, const std::string& source) {
    std::FILE* list = std::fopen((folder / "fonts.txt").c_str(), "r");
    if (!list) return {};
    std::string found;
    char line[4096];
    while (found.empty() && std::fgets(line, sizeof line, list)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        auto tab = text.find('\t');
        if (tab == std::string::npos || tab == 0) continue;
        std::error_code ec;
        if (std::filesystem::equivalent(text.substr(tab + 1), source, ec))
            found = (folder / text.substr(0, tab)).string();
    }
    std::fclose(list);
    return found;
}

void appendUtf8(std::u32string& out, const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        int more = byte < 0x80 ? 0 : byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : -1;
        char32_t c = more == 0 ? byte : byte & (0x3F >> more);
        if (more < 0 || i + static_cast<std::size_t>(more) >= text.size()) {
            ++i;  // a stray byte: SDL_ttf draws nothing for it either
            continue;
        }
        for (int k = 1; k <= more; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(more) + 1;
    }
}

}  // namespace

std::u32string charactersShown(const clip::Library& library) {
    std::u32string all = U"0123456789";  // stage numbers
    for (const char* line : kUnsavedNoticeLines) appendUtf8(all, line);
    for (const auto& [id, def] : library.all()) {
        for (const auto& [key, value] : def.props) appendUtf8(all, value);
        for (const auto& layer : def.layers) {
            for (const auto& [key, value] : layer.props) appendUtf8(all, value);
            for (const auto& shape : layer.shapes)
                if (const auto* text = std::get_if<clip::Text>(&shape.geometry))
                    appendUtf8(all, text->text);
        }
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

Fonts Fonts::open(const std::string& fontPath) {
    auto [regularPath, boldPath] = facePaths(fontPath);
    return openFaces(regularPath, boldPath, false);
}

Fonts Fonts::open(const std::string& fontPath, const std::filesystem::path& cutFolder,
                  const std::u32string& shown) {
    auto [regularPath, boldPath] = facePaths(fontPath);
    std::string regularCut = cutCopyOf(cutFolder, regularPath);
    std::string boldCut = boldPath.empty() ? std::string() : cutCopyOf(cutFolder, boldPath);
    if (!regularCut.empty() && (boldPath.empty() || !boldCut.empty())) {
        Fonts fonts = openFaces(regularCut, boldCut, true);
        bool covers = fonts.regular && (boldPath.empty() || fonts.bold);
        for (char32_t c : shown) {
            if (!covers || c < 0x20) continue;
            covers = TTF_GlyphIsProvided32(fonts.regular, c) &&
                     (!fonts.bold || TTF_GlyphIsProvided32(fonts.bold, c));
        }
        if (covers) {
            fonts.cut = true;
            return fonts;
        }
    }
    return openFaces(regularPath, boldPath, false);
}

Fonts Fonts::openFaces(const std::string& regularPath, const std::string& boldPath, bool quiet) {
    Fonts fonts;
    if (!TTF_WasInit()) {
        if (TTF_Init() != 0) {
            std::fprintf(stderr, "mirudan: no text: SDL_ttf: %s\n", TTF_GetError());
            return fonts;
        }
        fonts.ttfStarted_ = true;
    }
    fonts.regular = TTF_OpenFontIndex(regularPath.c_str(), 32, 0);
    if (!fonts.regular) {
        if (!quiet)
            std::fprintf(stderr, "mirudan: no text: cannot open font '%s': %s\n",
                         regularPath.c_str(), TTF_GetError());
        return fonts;
    }
    if (!boldPath.empty()) fonts.bold = TTF_OpenFontIndex(boldPath.c_str(), 32, 0);
    return fonts;
}

Fonts::Fonts(Fonts&& other) noexcept
    : regular(std::exchange(other.regular, nullptr)),
      bold(std::exchange(other.bold, nullptr)),
      cut(std::exchange(other.cut, false)),
      ttfStarted_(std::exchange(other.ttfStarted_, false)) {}

Fonts& Fonts::operator=(Fonts&& other) noexcept {
    if (this != &other) {
        close();
        regular = std::exchange(other.regular, nullptr);
        bold = std::exchange(other.bold, nullptr);
        cut = std::exchange(other.cut, false);
        ttfStarted_ = std::exchange(other.ttfStarted_, false);
    }
    return *this;
}

Fonts::~Fonts() {
    close();
}

void Fonts::close() {
    if (bold) TTF_CloseFont(bold);
    if (regular) TTF_CloseFont(regular);
    if (ttfStarted_) TTF_Quit();
    bold = regular = nullptr;
    cut = false;
    ttfStarted_ = false;
}

Painter::Painter(SDL_Renderer* renderer, Fonts fonts)
    : renderer_(renderer), fonts_(std::move(fonts)) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0)
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

Painter::~Painter() {
    bands_.reset();
    for (auto& [key, text] : texts_)
        if (text.texture) SDL_DestroyTexture(text.texture);
}

void Painter::prepare(DrawList& list) {
    for (DrawCommand& cmd : list.commands) {
        if (cmd.kind != DrawCommand::Kind::Text) continue;
        const CachedText* text = nullptr;
        Vec2 corners[4];
        cmd.bounds = {};
        if (textQuad(list.texts[cmd.text], text, corners))
            for (Vec2 c : corners) cmd.bounds.include(c);
    }
    noteFrame(list);
}

void Painter::draw(const DrawList& list, const base::Rect* only) {
    if (software_) {
        drawCulled(list, only);
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    const auto* vertices = reinterpret_cast<const SDL_Vertex*>(list.vertices.data());
    // Neighbouring triangle runs go to the renderer as one call.
    std::uint32_t runStart = 0, runCount = 0;
    auto flush = [&] {
        if (runCount > 0)
            SDL_RenderGeometry(renderer_, nullptr, vertices, static_cast<int>(list.vertices.size()),
                               list.indices.data() + runStart, static_cast<int>(runCount));
        runCount = 0;
    };
    for (const DrawCommand& cmd : list.commands) {
        if (only && !cmd.bounds.intersects(*only)) continue;
        if (cmd.kind == DrawCommand::Kind::Text) {
            flush();
            drawText(list.texts[cmd.text]);
        } else if (cmd.indexCount > 0) {
            if (runCount > 0 && runStart + runCount != cmd.firstIndex) flush();
            if (runCount == 0) runStart = cmd.firstIndex;
            runCount += cmd.indexCount;
        }
    }
    flush();
}

void Painter::setRenderer(SDL_Renderer* renderer) {
    for (auto& [key, text] : texts_)
        if (text.texture) SDL_DestroyTexture(text.texture);
    texts_.clear();
    target_ = nullptr;
    renderer_ = renderer;
    SDL_RendererInfo info{};
    software_ = renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 &&
                (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

void Painter::setPixelTarget(SDL_Surface* surface) {
    target_ = nullptr;
    if (!surface || SDL_MUSTLOCK(surface)) return;
    Uint32 format = surface->format->format;
    if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) return;
    target_ = surface;
    targetAlpha_ = format == SDL_PIXELFORMAT_ARGB8888;
}

// A shape whose pieces are translucent (a faded stroke) would show its overlaps at the
// joins: each run of one colour with no opaque vertex is blended once, as one layer.
void paintShape(const DrawList& list, const DrawCommand& cmd, const PixelTarget& target,
                const base::Rect& clip) {
    const auto& v = list.vertices;
    const int* idx = list.indices.data() + cmd.firstIndex;
    const std::uint32_t count = cmd.indexCount;
    bool any = false;
    for (std::uint32_t k = 0; k < count && !any; ++k) any = v[idx[k]].a < 255 && v[idx[k]].a > 0;
    if (!any) {
        fillTriangles(target, clip, v.data(), idx, count);
        return;
    }
    auto sameColour = [&](const Vertex& a, const Vertex& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b;
    };
    std::uint32_t k = 0;
    while (k + 2 < count) {
        std::uint32_t end = k;
        bool translucent = true;
        while (end + 2 < count && sameColour(v[idx[end]], v[idx[k]])) {
            for (int j = 0; j < 3; ++j) translucent &= v[idx[end + j]].a < 255;
            end += 3;
        }
        if (translucent)
            fillTrianglesAsOne(target, clip, v.data(), idx + k, end - k);
        else
            fillTriangles(target, clip, v.data(), idx + k, end - k);
        k = end;
    }
}

PixelTarget Painter::windowTarget() const {
    return {static_cast<std::uint32_t*>(target_->pixels), target_->pitch / 4, target_->w,
            target_->h, targetAlpha_};
}

void Painter::Backdrop::fit(int w, int h, Uint32 pixelFormat) {
    if (width == w && height == h && format == pixelFormat) return;
    shape(w, h, pixelFormat, 0);
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
}

void Painter::Backdrop::shape(int w, int h, Uint32 pixelFormat, char tile) {
    width = w;
    height = h;
    format = pixelFormat;
    columns = (w + kTile - 1) / kTile;
    tiles.assign(
        static_cast<std::size_t>(columns) * static_cast<std::size_t>((h + kTile - 1) / kTile),
        tile);
}

void Painter::Backdrop::reset(std::size_t depth, const DrawList& list) {
    keys.clear();
    for (std::size_t k = 0; k < depth; ++k) keys.push_back(list.commands[k].key);
    std::fill(tiles.begin(), tiles.end(), 0);
}

// The backdrop reaches up to the first command that changed since the last frame and
// below the first text (text is SDL's to draw). A deeper backdrop waits for two frames
// that agree on it, so a change that comes and goes does not repaint the tiles each time.
void Painter::noteFrame(const DrawList& list) {
    const std::size_t n = list.commands.size();
    std::size_t same = 0;
    while (same < n && same < lastKeys_.size() && list.commands[same].key == lastKeys_[same])
        ++same;
    lastKeys_.resize(n);
    for (std::size_t k = 0; k < n; ++k) lastKeys_[k] = list.commands[k].key;
    if (takeAhead(list)) return;
    if (aheadForNextFrame_) ahead_ = Backdrop{};  // it was not this frame's
    aheadForNextFrame_ = false;
    // While a backdrop painted ahead waits for its frame, none other is kept: the window
    // holds one backdrop's memory at a time.
    if (!ahead_.keys.empty()) {
        backdrop_ = Backdrop{};
        return;
    }
    std::size_t depth = same;
    for (std::size_t k = 0; k < depth; ++k)
        if (list.commands[k].kind == DrawCommand::Kind::Text) depth = k;
    Backdrop& b = backdrop_;
    bool kept = depth >= b.keys.size();
    for (std::size_t k = 0; kept && k < b.keys.size(); ++k)
        kept = list.commands[k].key == b.keys[k];
    if (!kept) {
        b.reset(0, list);
    }
    if (depth == b.keys.size()) {
        b.steady = 0;
        return;
    }
    if (depth < b.keys.size()) {
        b.reset(depth, list);
        b.steady = 0;
        return;
    }
    b.steady = depth == b.wanted ? b.steady + 1 : 1;
    b.wanted = depth;
    if (b.steady >= 2) b.reset(depth, list);
}

// A backdrop painted ahead for this frame's lowest commands replaces the one kept (one
// painted for another size or format of target is painted again as it is used).
bool Painter::takeAhead(const DrawList& list) {
    const std::size_t depth = ahead_.keys.size();
    if (depth == 0 || depth > list.commands.size()) return false;
    for (std::size_t k = 0; k < depth; ++k)
        if (list.commands[k].key != ahead_.keys[k]) return false;
    backdrop_ = std::move(ahead_);
    backdrop_.wanted = depth;
    backdrop_.steady = 0;
    ahead_ = Backdrop{};
    aheadForNextFrame_ = false;
    return true;
}

void Painter::renderTextsAhead(DrawList& list) {
    renderingAhead_ = true;
    for (DrawCommand& cmd : list.commands) {
        if (cmd.kind != DrawCommand::Kind::Text) continue;
        const CachedText* text = nullptr;
        Vec2 corners[4];
        textQuad(list.texts[cmd.text], text, corners);
    }
    renderingAhead_ = false;
}

namespace {

// The commands a backdrop may hold: those below the first text.
std::size_t depthBelowText(const DrawList& list) {
    std::size_t depth = 0;
    while (depth < list.commands.size() && list.commands[depth].kind != DrawCommand::Kind::Text)
        ++depth;
    return depth;
}

}  // namespace

void Painter::paintBackdropAhead(const DrawList& list) {
    ahead_ = Backdrop{};
    const std::size_t depth = depthBelowText(list);
    if (!target_ || depth == 0) return;
    backdrop_ = Backdrop{};  // its memory goes before the new one's comes
    Backdrop& b = ahead_;
    const int w = target_->w, h = target_->h;
    b.fit(w, h, target_->format->format);
    b.reset(depth, list);
    std::fill(b.pixels.begin(), b.pixels.end(), SDL_MapRGBA(target_->format, 255, 255, 255, 255));
    const PixelTarget kept{b.pixels.data(), w, w, h, targetAlpha_};
    paintRange(list, 0, depth, kept,
               base::Rect{0, 0, static_cast<double>(w), static_cast<double>(h)});
    std::fill(b.tiles.begin(), b.tiles.end(), 1);
}

BackdropAhead BackdropAhead::paint(const DrawList& list, int width, int height, Uint32 format) {
    BackdropAhead out;
    const std::size_t depth = depthBelowText(list);
    if (depth == 0 || width <= 0 || height <= 0 ||
        (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888))
        return out;
    SDL_PixelFormat* pixelFormat = SDL_AllocFormat(format);
    if (!pixelFormat) return out;
    const std::uint32_t white = SDL_MapRGBA(pixelFormat, 255, 255, 255, 255);
    SDL_FreeFormat(pixelFormat);
    out.width = width;
    out.height = height;
    out.format = format;
    for (std::size_t k = 0; k < depth; ++k) out.keys.push_back(list.commands[k].key);
    out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), white);
    const PixelTarget target{out.pixels.data(), width, width, height,
                             format == SDL_PIXELFORMAT_ARGB8888};
    const base::Rect all{0, 0, static_cast<double>(width), static_cast<double>(height)};
    for (std::size_t k = 0; k < depth; ++k) {
        const DrawCommand& cmd = list.commands[k];
        if (cmd.indexCount > 0 && cmd.bounds.intersects(all)) paintShape(list, cmd, target, all);
    }
    return out;
}

void Painter::takeBackdropAhead(BackdropAhead ahead) {
    ahead_ = Backdrop{};
    if (ahead.keys.empty()) return;
    aheadForNextFrame_ = true;
    Backdrop& b = ahead_;
    b.shape(ahead.width, ahead.height, ahead.format, 1);
    b.keys = std::move(ahead.keys);
    b.pixels = std::move(ahead.pixels);
}

void Painter::forgetAhead() {
    ahead_ = Backdrop{};
}

std::size_t Painter::restoreBackdrop(const DrawList& list, const base::Rect& only) {
    Backdrop& b = backdrop_;
    const std::size_t depth = b.keys.size();
    if (depth == 0 || depth > list.commands.size()) return 0;
    for (std::size_t k = 0; k < depth; ++k)
        if (list.commands[k].key != b.keys[k]) return 0;
    const int w = target_->w, h = target_->h;
    b.fit(w, h, target_->format->format);
    const int x0 = std::max(0, static_cast<int>(std::floor(only.left)));
    const int y0 = std::max(0, static_cast<int>(std::floor(only.top)));
    const int x1 = std::min(w, static_cast<int>(std::ceil(only.right)));
    const int y1 = std::min(h, static_cast<int>(std::ceil(only.bottom)));
    if (x0 >= x1 || y0 >= y1) return 0;
    const PixelTarget kept{b.pixels.data(), w, w, h, targetAlpha_};
    const Uint32 white = SDL_MapRGBA(target_->format, 255, 255, 255, 255);
    const int t = Backdrop::kTile;
    // Tiles not kept yet: each row's run of them painted in one go.
    for (int ty = y0 / t; ty * t < y1; ++ty) {
        for (int tx = x0 / t; tx * t < x1;) {
            auto tile = [&](int x) {
                return b.tiles[static_cast<std::size_t>(ty * b.columns + x)];
            };
            if (tile(tx)) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end * t < x1 && !tile(end))
                b.tiles[static_cast<std::size_t>(ty * b.columns + end++)] = 1;
            const int px0 = tx * t, px1 = std::min(w, end * t), py0 = ty * t,
                      py1 = std::min(h, (ty + 1) * t);
            for (int y = py0; y < py1; ++y)
                std::fill_n(b.pixels.data() + static_cast<std::ptrdiff_t>(y) * w + px0, px1 - px0,
                            white);
            const base::Rect area{static_cast<double>(px0), static_cast<double>(py0),
                                  static_cast<double>(px1), static_cast<double>(py1)};
            for (std::size_t k = 0; k < depth; ++k) {
                const DrawCommand& cmd = list.commands[k];
                if (cmd.indexCount > 0 && cmd.bounds.intersects(area))
                    paintShape(list, cmd, kept, area);
            }
            tx = end;
        }
    }
    // SDL's queued clear first, then the kept pixels over it.
    SDL_RenderFlush(renderer_);
    auto* window = static_cast<std::uint32_t*>(target_->pixels);
    const int pitch = target_->pitch / 4;
    for (int y = y0; y < y1; ++y)
        std::memcpy(window + static_cast<std::ptrdiff_t>(y) * pitch + x0,
                    b.pixels.data() + static_cast<std::ptrdiff_t>(y) * w + x0,
                    static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t));
    return depth;
}

std::uint64_t Painter::regionKey(const DrawList& list, const base::Rect& only, int x0, int y0,
                                 int x1, int y1) {
    regionKeys_.clear();
    for (const DrawCommand& cmd : list.commands) {
        const bool drawn = cmd.kind == DrawCommand::Kind::Text || cmd.indexCount > 0;
        if (drawn && cmd.bounds.intersects(only)) regionKeys_.push_back(cmd.key);
    }
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto mix = [&](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ULL; };
    for (int v : {x0, y0, x1, y1}) mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)));
    for (std::uint64_t k : regionKeys_) mix(k);
    return h;
}

bool Painter::copyKeptRegion(std::uint64_t hash, int x0, int y0, int x1, int y1) {
    if (keptWidth_ != target_->w || keptHeight_ != target_->h ||
        keptFormat_ != target_->format->format) {
        kept_.clear();
        keptBytes_ = loopBytes_ = 0;
        keptWidth_ = target_->w;
        keptHeight_ = target_->h;
        keptFormat_ = target_->format->format;
        return false;
    }
    auto [from, to] = kept_.equal_range(hash);
    for (auto it = from; it != to; ++it) {
        KeptRegion& r = it->second;
        if (r.x0 != x0 || r.y0 != y0 || r.x1 != x1 || r.y1 != y1 || r.keys != regionKeys_) continue;
        // SDL's queued drawing first, then the kept pixels over it.
        SDL_RenderFlush(renderer_);
        auto* window = static_cast<std::uint32_t*>(target_->pixels);
        const int pitch = target_->pitch / 4, w = x1 - x0;
        for (int y = y0; y < y1; ++y)
            std::memcpy(window + static_cast<std::ptrdiff_t>(y) * pitch + x0,
                        r.pixels.data() + static_cast<std::ptrdiff_t>(y - y0) * w,
                        static_cast<std::size_t>(w) * sizeof(std::uint32_t));
        r.lastUsed = frame_;
        ++regionsCopied_;
        const std::size_t bytes = r.pixels.size() * sizeof(std::uint32_t);
        const std::size_t windowBytes = static_cast<std::size_t>(target_->w) *
                                        static_cast<std::size_t>(target_->h) *
                                        sizeof(std::uint32_t);
        if (!r.inLoop && loopBytes_ + bytes <= kLoopWindows * windowBytes) {
            r.inLoop = true;
            keptBytes_ -= bytes;
            loopBytes_ += bytes;
        }
        return true;
    }
    return false;
}

void Painter::keepRegion(std::uint64_t hash, int x0, int y0, int x1, int y1) {
    const int w = x1 - x0, h = y1 - y0;
    const std::size_t window = static_cast<std::size_t>(target_->w) *
                               static_cast<std::size_t>(target_->h) * sizeof(std::uint32_t);
    const std::size_t bytes =
        static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * sizeof(std::uint32_t);
    if (bytes * kKeptRegionShare > window || keptBytes_ + bytes > kKeptWindows * window) return;
    KeptRegion r{x0, y0, x1, y1, regionKeys_, {}, frame_};
    r.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const auto* pixels = static_cast<const std::uint32_t*>(target_->pixels);
    const int pitch = target_->pitch / 4;
    for (int y = y0; y < y1; ++y)
        std::memcpy(r.pixels.data() + static_cast<std::ptrdiff_t>(y - y0) * w,
                    pixels + static_cast<std::ptrdiff_t>(y) * pitch + x0,
                    static_cast<std::size_t>(w) * sizeof(std::uint32_t));
    keptBytes_ += bytes;
    kept_.emplace(hash, std::move(r));
}

// Our rasteriser straight into the target's pixels; text through SDL, in order.
void Painter::drawOnTarget(const DrawList& list, const base::Rect* only) {
    const PixelTarget t = windowTarget();
    // A rectangle painted before with the same commands in it is copied as it was.
    std::uint64_t regionHash = 0;
    int rx0 = 0, ry0 = 0, rx1 = 0, ry1 = 0;
    if (only) {
        rx0 = std::max(0, static_cast<int>(std::floor(only->left)));
        ry0 = std::max(0, static_cast<int>(std::floor(only->top)));
        rx1 = std::min(t.width, static_cast<int>(std::ceil(only->right)));
        ry1 = std::min(t.height, static_cast<int>(std::ceil(only->bottom)));
        if (rx0 < rx1 && ry0 < ry1) {
            regionHash = regionKey(list, *only, rx0, ry0, rx1, ry1);
            if (copyKeptRegion(regionHash, rx0, ry0, rx1, ry1)) {
                SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
                return;
            }
        }
    }
    const base::Rect clip =
        only ? *only
             : base::Rect{0, 0, static_cast<double>(target_->w), static_cast<double>(target_->h)};
    const std::size_t from = only ? restoreBackdrop(list, *only) : 0;
    bool flushed = from > 0;
    if (only && from == 0) {
        // White under the rectangle, after whatever SDL has queued.
        SDL_RenderFlush(renderer_);
        flushed = true;
        const int x0 = std::max(0, static_cast<int>(std::floor(only->left)));
        const int x1 = std::min(t.width, static_cast<int>(std::ceil(only->right)));
        const int y0 = std::max(0, static_cast<int>(std::floor(only->top)));
        const int y1 = std::min(t.height, static_cast<int>(std::ceil(only->bottom)));
        const Uint32 white = SDL_MapRGBA(target_->format, 255, 255, 255, 255);
        for (int y = y0; y < y1 && x0 < x1; ++y)
            std::fill_n(t.pixels + static_cast<std::ptrdiff_t>(y) * t.pitch + x0, x1 - x0, white);
    }
    const std::size_t n = list.commands.size();
    for (std::size_t k = from; k < n;) {
        const DrawCommand& cmd = list.commands[k];
        if (cmd.kind == DrawCommand::Kind::Text) {
            if (!only || cmd.bounds.intersects(*only)) {
                SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
                drawText(list.texts[cmd.text]);
                flushed = false;
            }
            ++k;
            continue;
        }
        // The shapes up to the next text, in one go.
        std::size_t end = k;
        while (end < n && list.commands[end].kind != DrawCommand::Kind::Text) ++end;
        if (!flushed) {
            // SDL's queued drawing (clears, text) first, then ours.
            SDL_RenderFlush(renderer_);
            flushed = true;
        }
        paintRange(list, k, end, t, clip);
        k = end;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderFlush(renderer_);
    if (only && rx0 < rx1 && ry0 < ry1) keepRegion(regionHash, rx0, ry0, rx1, ry1);
}

void Painter::paintRange(const DrawList& list, std::size_t from, std::size_t to,
                         const PixelTarget& t, const base::Rect& clip) {
    auto paint = [&](const base::Rect& area) {
        for (std::size_t k = from; k < to; ++k) {
            const DrawCommand& cmd = list.commands[k];
            if (cmd.indexCount > 0 && cmd.bounds.intersects(area)) paintShape(list, cmd, t, area);
        }
    };
    const int top = std::max(0, static_cast<int>(std::floor(clip.top)));
    const int bottom = std::min(t.height, static_cast<int>(std::ceil(clip.bottom)));
    if (clip.width() * clip.height() < kBandedPixels || bottom - top < 64) {
        paint(clip);
        return;
    }
    if (!bands_) {
        const int threads = usableCores() - 1;
        if (threads < 1) {
            paint(clip);
            return;
        }
        bands_ = std::make_unique<Bands>(threads);
    }
    // Twice as many bands as painters, so that one slow band does not hold up the rest.
    const int count = std::min(2 * (bands_->threads() + 1), (bottom - top) / 16);
    bands_->run(count, [&](int band) {
        const int y0 = top + (bottom - top) * band / count;
        const int y1 = top + (bottom - top) * (band + 1) / count;
        paint(base::Rect{clip.left, static_cast<double>(y0), clip.right, static_cast<double>(y1)});
    });
}

// For a CPU rasteriser every triangle costs: only those that reach into `only` are
// sent, and runs of opaque triangles are drawn without blending. The order stays.
void Painter::drawCulled(const DrawList& list, const base::Rect* only) {
    if (target_) {
        drawOnTarget(list, only);
        return;
    }
    const auto* vertices = reinterpret_cast<const SDL_Vertex*>(list.vertices.data());
    const auto& v = list.vertices;
    bool runOpaque = false;
    auto flush = [&] {
        if (run_.empty()) return;
        SDL_SetRenderDrawBlendMode(renderer_, runOpaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(renderer_, nullptr, vertices, static_cast<int>(v.size()), run_.data(),
                           static_cast<int>(run_.size()));
        run_.clear();
    };
    for (const DrawCommand& cmd : list.commands) {
        if (only && !cmd.bounds.intersects(*only)) continue;
        if (cmd.kind == DrawCommand::Kind::Text) {
            flush();
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
            drawText(list.texts[cmd.text]);
            continue;
        }
        const int* idx = list.indices.data() + cmd.firstIndex;
        for (std::uint32_t k = 0; k + 2 < cmd.indexCount; k += 3) {
            const Vertex &a = v[idx[k]], &b = v[idx[k + 1]], &c = v[idx[k + 2]];
            if (only) {
                float x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
                float y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
                if (x1 < only->left || x0 > only->right || y1 < only->top || y0 > only->bottom)
                    continue;
            }
            bool opaque = a.a == 255 && b.a == 255 && c.a == 255;
            if (!run_.empty() && opaque != runOpaque) flush();
            runOpaque = opaque;
            run_.insert(run_.end(), {idx[k], idx[k + 1], idx[k + 2]});
        }
    }
    flush();
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void Painter::endFrame() {
    ++frame_;
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (frame_ - it->second.lastUsed > kKeptRegionFrames) {
            (it->second.inLoop ? loopBytes_ : keptBytes_) -=
                it->second.pixels.size() * sizeof(std::uint32_t);
            it = kept_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = texts_.begin(); it != texts_.end();) {
        const std::uint64_t unused = frame_ - it->second.lastUsed;
        if (unused > kTextLifetimeFrames ||
            (it->second.superseded && unused > kSupersededTextFrames)) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            // One rendered ahead waits for its frame as it is.
            if (unused > kTextPutAwayFrames && it->second.texture && !it->second.ahead)
                putAway(it->second);
            ++it;
        }
    }
}

std::size_t Painter::textsPutAway() const {
    return static_cast<std::size_t>(std::count_if(
        texts_.begin(), texts_.end(), [](const auto& kv) { return !kv.second.texture; }));
}

SDL_Texture* Painter::textureOf(SDL_Surface* surface) {
    if (!software_ || surface->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(surface))
        return SDL_CreateTextureFromSurface(renderer_, surface);
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, surface->w, surface->h);
    if (texture && SDL_UpdateTexture(texture, nullptr, surface->pixels, surface->pitch) != 0) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    return texture;
}

// The software renderer's streaming textures are its own pixels in memory: a text's are
// white everywhere, its alpha the letters, so the alpha alone gives them back exactly. A
// text with any other colour in it keeps its texture.
void Painter::putAway(CachedText& text) {
    void* pixels = nullptr;
    int pitch = 0;
    Uint32 format = 0;
    int access = 0;
    if (SDL_QueryTexture(text.texture, &format, &access, nullptr, nullptr) != 0 ||
        format != SDL_PIXELFORMAT_ARGB8888 || access != SDL_TEXTUREACCESS_STREAMING ||
        SDL_LockTexture(text.texture, nullptr, &pixels, &pitch) != 0)
        return;
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(text.width) *
                                       static_cast<std::size_t>(text.height));
    bool white = true;
    for (int y = 0; y < text.height && white; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const char*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
        for (int x = 0; x < text.width; ++x) {
            if ((row[x] & 0xffffffu) != 0xffffffu) {
                white = false;
                break;
            }
            coverage[static_cast<std::size_t>(y * text.width + x)] =
                static_cast<std::uint8_t>(row[x] >> 24);
        }
    }
    SDL_UnlockTexture(text.texture);
    if (!white) return;
    SDL_DestroyTexture(text.texture);
    text.texture = nullptr;
    text.coverage = std::move(coverage);
}

bool Painter::takeOut(CachedText& text) {
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, text.width, text.height);
    void* pixels = nullptr;
    int pitch = 0;
    if (!texture || SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
        if (texture) SDL_DestroyTexture(texture);
        return false;
    }
    for (int y = 0; y < text.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(pixels) +
                                                     static_cast<std::ptrdiff_t>(y) * pitch);
        for (int x = 0; x < text.width; ++x)
            row[x] = 0xffffffu |
                     std::uint32_t{text.coverage[static_cast<std::size_t>(y * text.width + x)]}
                         << 24;
    }
    SDL_UnlockTexture(texture);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    text.texture = texture;
    text.coverage = {};
    text.coverage.shrink_to_fit();
    return true;
}

namespace {

// The pixel size a text is rendered at for its matrix.
int pixelSizeOf(const TextItem& item) {
    return std::clamp(static_cast<int>(std::lround(item.size * item.toPixels.maxScale())), 1,
                      kMaxTextPixels);
}

// Pixels of outline around the letters at that size.
int outlinePixels(const TextItem& item, int pixelSize) {
    if (item.outline <= 0) return 0;
    return std::max(1, static_cast<int>(std::lround(item.outline * pixelSize / item.size)));
}

}  // namespace

RenderedText RenderedText::render(const Fonts& fonts, const TextItem& item, int pixelSize,
                                  int outline) {
    RenderedText out;
    TTF_Font* font = item.bold && fonts.bold ? fonts.bold : fonts.regular;
    if (!font) return out;
    TTF_SetFontSize(font, pixelSize);
    TTF_SetFontStyle(font, item.bold && !fonts.bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
    // The font library's own stroke: the letters grown by `outline` pixels all round.
    TTF_SetFontOutline(font, outline);
    // White glyphs, tinted by the vertex colour, so one texture serves every colour.
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended(font, item.text.c_str(), SDL_Color{255, 255, 255, 255});
    TTF_SetFontOutline(font, 0);
    if (surface && outline > 0) {
        // The stroke is a ring around each letter's edge: fill the letters in, so that the
        // outline is a solid silhouette beneath them.
        if (SDL_Surface* letters =
                TTF_RenderUTF8_Blended(font, item.text.c_str(), SDL_Color{255, 255, 255, 255})) {
            fillInLetters(surface, letters, outline);
            SDL_FreeSurface(letters);
        }
    }
    out.surface.reset(surface);
    out.ascent = TTF_FontAscent(font);
    return out;
}

const Painter::CachedText* Painter::textFor(const TextItem& item, int pixelSize) {
    int outline = outlinePixels(item, pixelSize);
    auto key = std::make_tuple(item.text, pixelSize, item.bold, outline);
    if (auto it = texts_.find(key); it != texts_.end()) {
        if (!it->second.texture && !takeOut(it->second)) {
            texts_.erase(it);
            return keep(std::move(key), RenderedText::render(fonts_, item, pixelSize, outline));
        }
        it->second.lastUsed = frame_;
        if (!renderingAhead_) it->second.ahead = false;
        return &it->second;
    }
    return keep(std::move(key), RenderedText::render(fonts_, item, pixelSize, outline));
}

const Painter::CachedText* Painter::keep(std::tuple<std::string, int, bool, int> key,
                                         RenderedText rendered) {
    SDL_Surface* surface = rendered.surface.get();
    if (!surface) return nullptr;
    SDL_Texture* texture = textureOf(surface);
    if (!texture) return nullptr;
    const auto& [words, pixelSize, bold, outline] = key;
    CachedText cached{texture, {}, surface->w, surface->h, rendered.ascent, frame_, outline};
    cached.ahead = renderingAhead_;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    // The same words drawn at another size last frame and not this one: they are zooming.
    for (auto it = texts_.lower_bound(std::make_tuple(words, 0, false, 0));
         it != texts_.end() && std::get<0>(it->first) == words; ++it)
        if (std::get<1>(it->first) != pixelSize && std::get<2>(it->first) == bold &&
            it->second.lastUsed + 1 == frame_ && !it->second.ahead)
            it->second.superseded = true;
    return &texts_.emplace(std::move(key), cached).first->second;
}

TextsAhead TextsAhead::render(const Fonts& fonts, const DrawList& list) {
    TextsAhead out;
    for (const DrawCommand& cmd : list.commands) {
        if (cmd.kind != DrawCommand::Kind::Text) continue;
        const TextItem& item = list.texts[cmd.text];
        const int pixelSize = pixelSizeOf(item);
        const int outline = outlinePixels(item, pixelSize);
        auto key = std::make_tuple(item.text, pixelSize, item.bold, outline);
        if (std::any_of(out.texts.begin(), out.texts.end(),
                        [&](const auto& t) { return t.first == key; }))
            continue;
        RenderedText rendered = RenderedText::render(fonts, item, pixelSize, outline);
        if (rendered.surface) out.texts.emplace_back(std::move(key), std::move(rendered));
    }
    return out;
}

void Painter::takeTextsAhead(TextsAhead ahead) {
    renderingAhead_ = true;
    for (auto& [key, rendered] : ahead.texts)
        if (texts_.find(key) == texts_.end()) keep(key, std::move(rendered));
    renderingAhead_ = false;
}

bool Painter::textQuad(const TextItem& item, const CachedText*& text, Vec2 out[4]) {
    const int pixelSize = pixelSizeOf(item);
    text = textFor(item, pixelSize);
    if (!text) return false;
    // Texture pixels back to the shape's units.
    double k = item.size / pixelSize;
    double w = text->width * k, h = text->height * k, pad = text->outline * k;
    double x0 = item.pos.x - pad;
    if (item.align == clip::TextAlign::Center) x0 = item.pos.x - w / 2;
    if (item.align == clip::TextAlign::Right) x0 = item.pos.x - w + pad;
    double y0 = item.pos.y - text->ascent * k - pad;
    const Vec2 corners[4] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
    for (int i = 0; i < 4; ++i) out[i] = item.toPixels.apply(corners[i]);
    return true;
}

void Painter::drawText(const TextItem& item) {
    const CachedText* text = nullptr;
    Vec2 corners[4];
    if (!textQuad(item, text, corners)) return;
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = corners[i];
        v[i].position = {static_cast<float>(p.x), static_cast<float>(p.y)};
        v[i].color = {item.color.r, item.color.g, item.color.b, item.color.a};
        v[i].tex_coord = {uv[i][0], uv[i][1]};
    }
    static const int quad[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, text->texture, v, 4, quad, 6);
}

SDL_Surface* renderToSurface(const clip::Clip& root, double stageWidth, double stageHeight,
                             double scale, int supersample, const std::string& fontPath) {
    return renderAreaToSurface(root, base::Rect{0, 0, stageWidth, stageHeight}, scale, supersample,
                               fontPath);
}

SDL_Surface* renderAreaToSurface(const clip::Clip& root, const base::Rect& area, double scale,
                                 int supersample, const std::string& fontPath,
                                 SDL_Color background) {
    supersample = std::max(1, supersample);
    const int outW = std::clamp(static_cast<int>(std::lround(area.width() * scale)), 1, 8192);
    const int outH = std::clamp(static_cast<int>(std::lround(area.height() * scale)), 1, 8192);
    while (supersample > 1 && (outW * supersample > 8192 || outH * supersample > 8192))
        --supersample;
    const int bigW = outW * supersample, bigH = outH * supersample;
    SDL_Surface* big = SDL_CreateRGBSurfaceWithFormat(0, bigW, bigH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!big) return nullptr;
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(big);
    if (!renderer) {
        SDL_FreeSurface(big);
        return nullptr;
    }
    {
        Painter painter(renderer, fontPath);
        painter.setPixelTarget(big);
        DrawListBuilder builder(1.0);
        DrawList list;
        double px = scale * supersample;
        builder.build(root, base::Affine{px, 0, 0, px, -area.left * px, -area.top * px}, list);
        SDL_SetRenderDrawColor(renderer, background.r, background.g, background.b, background.a);
        SDL_RenderClear(renderer);
        painter.draw(list);
        SDL_RenderPresent(renderer);
    }
    SDL_DestroyRenderer(renderer);
    SDL_Surface* out = big;
    if (supersample > 1) {
        out = SDL_CreateRGBSurfaceWithFormat(0, outW, outH, 32, SDL_PIXELFORMAT_ARGB8888);
        if (out) {
            // Box filter: each output pixel is the mean of its supersample x supersample block.
            SDL_LockSurface(big);
            const int n = supersample * supersample;
            for (int y = 0; y < outH; ++y) {
                auto* dst = reinterpret_cast<std::uint32_t*>(
                    static_cast<std::uint8_t*>(out->pixels) + y * out->pitch);
                for (int x = 0; x < outW; ++x) {
                    unsigned sum[4] = {0, 0, 0, 0};
                    for (int sy = 0; sy < supersample; ++sy) {
                        const auto* src = reinterpret_cast<const std::uint32_t*>(
                            static_cast<const std::uint8_t*>(big->pixels) +
                            (y * supersample + sy) * big->pitch);
                        for (int sx = 0; sx < supersample; ++sx) {
                            std::uint32_t p = src[x * supersample + sx];
                            for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xff;
                        }
                    }
                    std::uint32_t p = 0;
                    for (int c = 0; c < 4; ++c) p |= ((sum[c] + n / 2) / n) << (8 * c);
                    dst[x] = p;
                }
            }
            SDL_UnlockSurface(big);
        }
        SDL_FreeSurface(big);
    }
    if (out && background.a < 255) {
        // Blending onto a clear surface leaves the colour multiplied by the coverage;
        // PNG wants it straight.
        for (int y = 0; y < out->h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out->pixels) +
                                                         y * out->pitch);
            for (int x = 0; x < out->w; ++x) {
                std::uint32_t p = row[x], a = p >> 24;
                if (a == 0 || a == 255) continue;
                std::uint32_t q = a << 24;
                for (int c = 0; c < 3; ++c)
                    q |= std::min(255u, (((p >> (8 * c)) & 0xff) * 255 + a / 2) / a) << (8 * c);
                row[x] = q;
            }
        }
    }
    return out;
}

// libpng directly rather than SDL_image, whose image libraries the game would otherwise
// load at every start for its screenshots alone.
bool savePng(SDL_Surface* surface, const std::string& path) {
    auto fail = [&](const char* why) {
        std::fprintf(stderr, "mirudan: cannot write PNG '%s': %s\n", path.c_str(), why);
        return false;
    };
    if (!surface) return fail("no picture");
    const bool alpha = surface->format->Amask != 0;
    SDL_Surface* rows = SDL_ConvertSurfaceFormat(
        surface, alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24, 0);
    if (!rows) return fail(SDL_GetError());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        SDL_FreeSurface(rows);
        return fail(std::strerror(errno));
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(rows->w),
                     static_cast<png_uint_32>(rows->h), 8,
                     alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < rows->h; ++y)
            png_write_row(png, static_cast<png_const_bytep>(rows->pixels) + y * rows->pitch);
        png_write_end(png, info);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    SDL_FreeSurface(rows);
    if (std::fclose(file) != 0) ok = false;
    return ok || fail("libpng could not write it");
}

}  // namespace render
