// SPDX-License-Identifier: MIT
#include "content/compact.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <elf.h>
#include <link.h>
#endif

namespace content {

namespace {

constexpr char kMagic[8] = {'M', 'I', 'R', 'U', 'D', 'A', 'N', 'C'};
// Bump whenever the payload's layout changes.
constexpr std::uint32_t kVersion = 1;

// std::bit_cast is missing from the browser build's library.
std::uint64_t bitsOf(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
double doubleOf(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::uint64_t mix(std::uint64_t v) {
    v ^= v >> 31;
    v *= 0x9e3779b97f4a7c15ULL;
    v ^= v >> 29;
    return v;
}

// Little-endian, fixed widths: the same bytes from every compiler and machine.
class Writer {
public:
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void i32(int v) { u32(static_cast<std::uint32_t>(v)); }
    void f64(double v) { u64(bitsOf(v)); }
    void str(std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        out_.append(s);
    }
    void count(std::size_t n) { u32(static_cast<std::uint32_t>(n)); }
    void strings(const std::map<std::string, std::string>& m) {
        count(m.size());
        for (const auto& [k, v] : m) {
            str(k);
            str(v);
        }
    }
    void colour(const std::optional<clip::Color>& c) {
        u8(c ? 1 : 0);
        if (!c) return;
        u8(c->r);
        u8(c->g);
        u8(c->b);
        u8(c->a);
    }
    void vec(base::Vec2 p) {
        f64(p.x);
        f64(p.y);
    }
    void points(const std::vector<base::Vec2>& ps) {
        count(ps.size());
        for (auto p : ps) vec(p);
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Every read is bounds checked; the first failure sticks and every later read gives zeros.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] bool atEnd() const { return ok_ && pos_ == in_.size(); }
    void fail() { ok_ = false; }

    std::uint8_t u8() {
        if (!ok_ || pos_ >= in_.size()) return fail(), 0;
        return static_cast<std::uint8_t>(in_[pos_++]);
    }
    std::uint32_t u32() {
        if (!have(4)) return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(in_[pos_++])) << (8 * i);
        return v;
    }
    std::uint64_t u64() {
        if (!have(8)) return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(in_[pos_++])) << (8 * i);
        return v;
    }
    int i32() { return static_cast<int>(u32()); }
    /// Only finite numbers: the JSON has no others.
    double f64() {
        double v = doubleOf(u64());
        if (!std::isfinite(v)) return fail(), 0;
        return v;
    }
    std::string str() {
        std::uint32_t n = u32();
        if (!have(n)) return {};
        std::string s(in_.substr(pos_, n));
        pos_ += n;
        return s;
    }
    std::string_view raw(std::size_t n) {
        if (!have(n)) return {};
        auto s = in_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    /// A count of items of at least `least` bytes each: never more than the bytes left
    /// could hold, so a bad count cannot ask for a huge allocation.
    std::size_t count(std::size_t least) {
        std::uint32_t n = u32();
        if (ok_ && static_cast<std::uint64_t>(n) * least > in_.size() - pos_) fail();
        return ok_ ? n : 0;
    }
    template <class E>
    E choice(E last) {
        auto v = u8();
        if (v > static_cast<std::uint8_t>(last)) fail();
        return ok_ ? static_cast<E>(v) : E{};
    }
    /// A map's keys come in strictly increasing order, as the writer puts them.
    template <class V>
    bool placeAtEnd(std::map<std::string, V>& m, std::string key, V value) {
        if (!m.empty() && !(m.rbegin()->first < key)) fail();
        if (ok_) m.emplace_hint(m.end(), std::move(key), std::move(value));
        return ok_;
    }
    std::map<std::string, std::string> strings() {
        std::map<std::string, std::string> m;
        for (std::size_t i = 0, n = count(8); i < n && ok_; ++i) {
            auto k = str();
            placeAtEnd(m, std::move(k), str());
        }
        return m;
    }
    bool flag() {
        auto v = u8();
        if (v > 1) fail();
        return v == 1;
    }
    std::optional<clip::Color> colour() {
        if (!flag()) return std::nullopt;
        clip::Color c;
        c.r = u8();
        c.g = u8();
        c.b = u8();
        c.a = u8();
        return c;
    }
    base::Vec2 vec() {
        double x = f64();
        return {x, f64()};
    }
    std::vector<base::Vec2> points() {
        std::vector<base::Vec2> ps(count(16));
        for (auto& p : ps) p = vec();
        return ps;
    }

private:
    bool have(std::size_t n) {
        if (ok_ && n <= in_.size() - pos_) return true;
        ok_ = false;
        return false;
    }
    std::string_view in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

enum class Kind : std::uint8_t { Polygon, Circle, RoundRect, Polyline, Text };

void writeShape(Writer& w, const clip::Shape& shape) {
    w.u8(static_cast<std::uint8_t>(shape.geometry.index()));
    std::visit(
        [&](const auto& g) {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, clip::Polygon>) {
                w.points(g.points);
            } else if constexpr (std::is_same_v<G, clip::Circle>) {
                w.vec(g.center);
                w.f64(g.radius);
            } else if constexpr (std::is_same_v<G, clip::RoundRect>) {
                for (double v : {g.x, g.y, g.w, g.h, g.radius}) w.f64(v);
            } else if constexpr (std::is_same_v<G, clip::Polyline>) {
                w.points(g.points);
                w.f64(g.width);
                w.u8(static_cast<std::uint8_t>(g.join));
                w.u8(static_cast<std::uint8_t>(g.cap));
                w.u8(g.closed ? 1 : 0);
            } else {
                w.str(g.text);
                w.f64(g.size);
                w.vec(g.pos);
                w.u8(static_cast<std::uint8_t>(g.align));
                w.u8(g.bold ? 1 : 0);
            }
        },
        shape.geometry);
    w.colour(shape.paint.fill);
    w.colour(shape.paint.stroke);
    w.f64(shape.paint.strokeWidth);
    w.u8(static_cast<std::uint8_t>(shape.paint.join));
}

clip::Shape readShape(Reader& r) {
    clip::Shape shape;
    switch (r.choice(Kind::Text)) {
        case Kind::Polygon:
            shape.geometry = clip::Polygon{r.points()};
            break;
        case Kind::Circle: {
            clip::Circle c;
            c.center = r.vec();
            c.radius = r.f64();
            shape.geometry = c;
            break;
        }
        case Kind::RoundRect: {
            clip::RoundRect g;
            g.x = r.f64();
            g.y = r.f64();
            g.w = r.f64();
            g.h = r.f64();
            g.radius = r.f64();
            shape.geometry = g;
            break;
        }
        case Kind::Polyline: {
            clip::Polyline g;
            g.points = r.points();
            g.width = r.f64();
            g.join = r.choice(clip::LineJoin::Bevel);
            g.cap = r.choice(clip::LineCap::Square);
            g.closed = r.flag();
            shape.geometry = std::move(g);
            break;
        }
        case Kind::Text: {
            clip::Text g;
            g.text = r.str();
            g.size = r.f64();
            g.pos = r.vec();
            g.align = r.choice(clip::TextAlign::Right);
            g.bold = r.flag();
            shape.geometry = std::move(g);
            break;
        }
    }
    shape.paint.fill = r.colour();
    shape.paint.stroke = r.colour();
    shape.paint.strokeWidth = r.f64();
    shape.paint.join = r.choice(clip::LineJoin::Bevel);
    return shape;
}

void writeLayer(Writer& w, const clip::Layer& layer) {
    w.str(layer.name);
    w.i32(layer.from);
    w.i32(layer.to);
    w.str(layer.clipDef);
    w.count(layer.shapes.size());
    for (const auto& s : layer.shapes) writeShape(w, s);
    w.count(layer.keys.size());
    for (const auto& k : layer.keys) {
        w.i32(k.frame);
        for (double v : {k.transform.x, k.transform.y, k.transform.rotation, k.transform.scaleX,
                         k.transform.scaleY, k.alpha})
            w.f64(v);
        w.u8(static_cast<std::uint8_t>(k.ease));
    }
    w.strings(layer.props);
}

clip::Layer readLayer(Reader& r) {
    clip::Layer layer;
    layer.name = r.str();
    layer.from = r.i32();
    layer.to = r.i32();
    layer.clipDef = r.str();
    layer.shapes.resize(r.count(16));
    for (auto& s : layer.shapes) s = readShape(r);
    layer.keys.resize(r.count(53));
    for (auto& k : layer.keys) {
        k.frame = r.i32();
        k.transform.x = r.f64();
        k.transform.y = r.f64();
        k.transform.rotation = r.f64();
        k.transform.scaleX = r.f64();
        k.transform.scaleY = r.f64();
        k.alpha = r.f64();
        k.ease = r.choice(clip::Ease::Hold);
    }
    layer.props = r.strings();
    return layer;
}

void writePayload(Writer& w, const Content& c) {
    const auto& s = c.settings;
    w.i32(s.frameRate);
    w.f64(s.stageWidth);
    w.f64(s.stageHeight);
    w.str(s.root);
    w.str(s.font);
    w.strings(s.sounds);
    w.str(c.settingsFile);
    w.i32(c.fileCount);
    w.strings(c.clipFiles);
    const auto& defs = c.library.all();
    w.count(defs.size());
    for (const auto& [id, def] : defs) {
        w.str(def.id);
        w.str(def.controller);
        w.i32(def.frameCount);
        w.count(def.labels.size());
        for (const auto& [label, frame] : def.labels) {
            w.str(label);
            w.i32(frame);
        }
        w.strings(def.props);
        w.count(def.layers.size());
        for (const auto& layer : def.layers) writeLayer(w, layer);
    }
}

std::optional<Content> readPayload(Reader& r) {
    Content c;
    auto& s = c.settings;
    s.frameRate = r.i32();
    s.stageWidth = r.f64();
    s.stageHeight = r.f64();
    s.root = r.str();
    s.font = r.str();
    s.sounds = r.strings();
    c.settingsFile = r.str();
    c.fileCount = r.i32();
    c.clipFiles = r.strings();
    for (std::size_t i = 0, n = r.count(24); i < n && r.ok(); ++i) {
        clip::ClipDef def;
        def.id = r.str();
        def.controller = r.str();
        def.frameCount = r.i32();
        for (std::size_t j = 0, m = r.count(8); j < m && r.ok(); ++j) {
            auto label = r.str();
            r.placeAtEnd(def.labels, std::move(label), r.i32());
        }
        def.props = r.strings();
        def.layers.resize(r.count(28));
        for (auto& layer : def.layers) {
            if (!r.ok()) break;
            layer = readLayer(r);
        }
        // Ids come in increasing order, each once, as the library holds them.
        if (!r.ok() || (!c.library.all().empty() && !(c.library.all().rbegin()->first < def.id)))
            return std::nullopt;
        c.library.add(std::move(def));
    }
    if (!r.atEnd()) return std::nullopt;
    return c;
}

std::uint64_t hashOf(std::string_view bytes) {
    Hasher h;
    h.add(bytes);
    return h.value();
}

}  // namespace

void Hasher::word(std::uint64_t v) {
    h_ = (h_ ^ mix(v)) * 0xbf58476d1ce4e5b9ULL;
    h_ ^= h_ >> 27;
}

void Hasher::add(std::string_view bytes) {
    word(bytes.size());
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t v;
        std::memcpy(&v, bytes.data() + i, 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        word(v);
    }
    if (i < bytes.size()) {
        std::uint64_t v = 0;
        for (std::size_t j = 0; i + j < bytes.size(); ++j)
            v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[i + j])) << (8 * j);
        word(v);
    }
}

std::uint64_t Hasher::value() const {
    return mix(h_ ^ 0x94d049bb133111ebULL);
}

std::string encodeCompact(const Content& content, const CompactKey& key) {
    Writer payload;
    writePayload(payload, content);
    std::string body = payload.take();
    Writer w;
    for (char c : kMagic) w.u8(static_cast<std::uint8_t>(c));
    w.u32(kVersion);
    w.str(key.stamp);
    w.u64(key.sourceHash);
    w.u64(body.size());
    w.u64(hashOf(body));
    std::string out = w.take();
    out += body;
    return out;
}

std::optional<Content> decodeCompact(std::string_view bytes, const CompactKey& key) {
    Reader r(bytes);
    if (r.raw(sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) return std::nullopt;
    if (r.u32() != kVersion) return std::nullopt;
    if (r.str() != key.stamp) return std::nullopt;
    if (r.u64() != key.sourceHash) return std::nullopt;
    std::uint64_t length = r.u64();
    std::uint64_t hash = r.u64();
    if (!r.ok()) return std::nullopt;
    std::string_view payload = r.raw(length);
    if (!r.atEnd() || hashOf(payload) != hash) return std::nullopt;
    return decodeCompactPayload(payload);
}

std::optional<Content> decodeCompactPayload(std::string_view payload) {
    try {
        Reader r(payload);
        return readPayload(r);
    } catch (const std::exception&) {
        return std::nullopt;  // memory ran out
    }
}

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
namespace {
int findBuildId(dl_phdr_info* info, std::size_t, void* data) {
    auto* out = static_cast<std::string*>(data);
    // The first object listed is the program itself.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
        const char* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, p, sizeof note);
            const char* name = p + sizeof note;
            const char* desc = name + ((note.n_namesz + 3) & ~3u);
            if (desc + note.n_descsz > end) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                std::memcmp(name, "GNU", 4) == 0) {
                static const char* kHex = "0123456789abcdef";
                for (std::uint32_t j = 0; j < note.n_descsz; ++j) {
                    auto b = static_cast<unsigned char>(desc[j]);
                    *out += kHex[b >> 4];
                    *out += kHex[b & 15];
                }
                return 1;
            }
            p = desc + ((note.n_descsz + 3) & ~3u);
        }
    }
    return 1;
}
}  // namespace
#endif

std::string programStamp() {
    static const std::string stamp = [] {
        std::string id;
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
        dl_iterate_phdr(findBuildId, &id);
#endif
        if (!id.empty()) return "build-id " + id;
        return std::string("compiled ") + __DATE__ + " " + __TIME__;
    }();
    return stamp;
}

}  // namespace content
