// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "content/compact.hpp"
#include "content/loader.hpp"
#include "content/test_support.hpp"

namespace {

namespace fs = std::filesystem;

const content::Content& realContent() {
    static const content::Content c = [] {
        auto r = content::loadDirectories({MIRUDAN_CONTENT_DIR});
        EXPECT_TRUE(r.ok()) << errorsOf(r);
        return r.content.value_or(content::Content{});
    }();
    return c;
}

const content::CompactKey kKey{"test program", 0x1234567890abcdefULL};

TEST(Compact, TheGameContentComesBackWhole) {
    const auto& c = realContent();
    ASSERT_GT(c.library.all().size(), 100u);
    auto bytes = content::encodeCompact(c, kKey);
    auto back = content::decodeCompact(bytes, kKey);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == c);
    EXPECT_EQ(content::encodeCompact(*back, kKey), bytes);  // the same bytes every time
}

// Any damage, and any file that is not of this program and these content files, is refused.
TEST(Compact, RefusesWhatIsNotAWholeCurrentFile) {
    const std::string good = content::encodeCompact(realContent(), kKey);
    // magic, version, stamp (length and bytes), source hash, payload length and hash
    const std::size_t payloadStart = 8 + 4 + 4 + kKey.stamp.size() + 8 + 8 + 8;
    struct Case {
        const char* what;
        std::function<void(std::string&, content::CompactKey&)> change;
    };
    const Case cases[] = {
        {"empty", [](std::string& b, auto&) { b.clear(); }},
        {"header only", [&](std::string& b, auto&) { b.resize(payloadStart); }},
        {"last byte cut", [](std::string& b, auto&) { b.pop_back(); }},
        {"cut in half", [](std::string& b, auto&) { b.resize(b.size() / 2); }},
        {"a byte more", [](std::string& b, auto&) { b += '\0'; }},
        {"magic", [](std::string& b, auto&) { b[0] ^= 0x20; }},
        {"older version", [](std::string& b, auto&) { b[8] ^= 1; }},
        {"another program", [](auto&, content::CompactKey& k) { k.stamp = "test programme"; }},
        {"other content files", [](auto&, content::CompactKey& k) { k.sourceHash ^= 1ULL << 40; }},
        {"length field", [&](std::string& b, auto&) { b[payloadStart - 16] ^= 4; }},
        {"hash field", [&](std::string& b, auto&) { b[payloadStart - 1] ^= 0x80; }},
        {"first payload byte", [&](std::string& b, auto&) { b[payloadStart] ^= 1; }},
        {"middle payload byte", [](std::string& b, auto&) { b[b.size() / 2] ^= 0x10; }},
        {"last payload byte", [](std::string& b, auto&) { b.back() ^= 0x01; }},
        {"two bytes swapped",
         [](std::string& b, auto&) {
             // Two bytes that differ, wherever the content puts equal ones.
             std::size_t i = b.size() / 3;
             while (i + 10 < b.size() && b[i] == b[i + 9]) ++i;
             std::swap(b[i], b[i + 9]);
         }},
    };
    ASSERT_TRUE(content::decodeCompact(good, kKey).has_value());
    for (const auto& c : cases) {
        std::string bytes = good;
        content::CompactKey key = kKey;
        c.change(bytes, key);
        ASSERT_NE(std::pair(bytes, key.stamp + std::to_string(key.sourceHash)),
                  std::pair(good, kKey.stamp + std::to_string(kKey.sourceHash)))
            << c.what;
        EXPECT_FALSE(content::decodeCompact(bytes, key).has_value()) << c.what;
    }
}

// A payload whose counts or kinds are wrong is refused even when its hash is not checked.
TEST(Compact, PayloadReaderStopsAtBadCountsAndKinds) {
    content::Content c;
    clip::ClipDef def;
    def.id = "A";
    def.layers.push_back({});
    def.layers.back().shapes.push_back({clip::Polyline{{{0, 0}, {1, 1}}}, {}});
    c.library.add(def);
    const std::string good = content::encodeCompact(c, kKey);
    const std::string payload = good.substr(8 + 4 + 4 + kKey.stamp.size() + 8 + 8 + 8);
    ASSERT_TRUE(content::decodeCompactPayload(payload).has_value());
    // Every prefix is refused, never read past.
    for (std::size_t n = 0; n < payload.size(); ++n)
        EXPECT_FALSE(content::decodeCompactPayload(payload.substr(0, n)).has_value()) << n;
    // Each byte set to 0xff: a huge count, an unknown kind, a bad flag or an early end.
    int refused = 0;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        std::string bad = payload;
        bad[i] = '\xff';
        refused += content::decodeCompactPayload(bad).has_value() ? 0 : 1;
    }
    EXPECT_GT(refused, 0);
}

// A scratch content folder and a cache file beside it.
class CachedLoad : public testing::Test {
public:
    void SetUp() override {
        root_ = scratchFolder("mirudan-cache-");
        write("schema/content.schema.json", "{}");
        write("schema/settings.schema.json", "{}");
        write("settings.json", R"({"$schema": "schema/settings.schema.json", "root": "Root"})");
        write("a.json", clips(R"("Root": {"frames": 2, "layers": [{"clip": "Box"}]})"));
        write("b.json", clips(R"("Box": {"frames": 3})"));
    }
    void TearDown() override { fs::remove_all(root_); }
    static std::string clips(const std::string& body) {
        return R"({"$schema": "schema/content.schema.json", "clips": {)" + body + "}}";
    }
    void write(const std::string& rel, const std::string& text) {
        auto p = root_ / "content" / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    content::LoadResult load(content::CacheUse& use) {
        return content::loadDirectoriesCached({root_ / "content"}, {}, cache(), &use);
    }
    fs::path cache() const { return root_ / "cache" / "content.bin"; }
    std::string cacheBytes() const {
        std::ifstream in(cache(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path root_;
};

TEST_F(CachedLoad, WrittenOnceThenReadAndTheSameAsTheJson) {
    content::CacheUse use{};
    auto first = load(use);
    ASSERT_TRUE(first.ok()) << errorsOf(first);
    EXPECT_EQ(use, content::CacheUse::Written);
    auto second = load(use);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(use, content::CacheUse::Read);
    EXPECT_TRUE(*second.content == *first.content);
    auto json = content::loadDirectories({root_ / "content"});
    ASSERT_TRUE(json.ok());
    EXPECT_TRUE(*second.content == *json.content);
}

// Content changed on the disk after the copy was made: the new content is what loads.
TEST_F(CachedLoad, ChangedContentLoadsTheNewContent) {
    struct Case {
        const char* what;
        std::function<void(CachedLoad&)> change;
        int boxFrames;
        bool hasStar;
    };
    const Case cases[] = {
        {"a file edited",
         [](CachedLoad& t) { t.write("b.json", clips(R"("Box": {"frames": 4})")); }, 4, false},
        {"one byte of a file",
         [](CachedLoad& t) { t.write("b.json", clips(R"("Box": {"frames": 8})")); }, 8, false},
        {"a file added", [](CachedLoad& t) { t.write("c.json", clips(R"("Star": {})")); }, 3, true},
        {"a file removed and its clip moved",
         [](CachedLoad& t) {
             fs::remove(t.root_ / "content/b.json");
             t.write("a.json", clips(R"("Root": {"frames": 2, "layers": [{"clip": "Box"}]},
                                         "Box": {"frames": 5})"));
         },
         5, false},
        {"a schema edited (not content, but named by it)",
         [](CachedLoad& t) { t.write("schema/content.schema.json", "{ }"); }, 3, false},
    };
    for (const auto& c : cases) {
        SetUp();
        content::CacheUse use{};
        ASSERT_TRUE(load(use).ok());
        ASSERT_TRUE(load(use).ok());
        ASSERT_EQ(use, content::CacheUse::Read) << c.what;
        c.change(*this);
        auto r = load(use);
        ASSERT_TRUE(r.ok()) << c.what << "\n" << errorsOf(r);
        EXPECT_EQ(use, content::CacheUse::Written) << c.what;
        EXPECT_EQ(r.content->library.find("Box")->frameCount, c.boxFrames) << c.what;
        EXPECT_EQ(r.content->library.find("Star") != nullptr, c.hasStar) << c.what;
        r = load(use);
        EXPECT_EQ(use, content::CacheUse::Read) << c.what;
        EXPECT_EQ(r.content->library.find("Box")->frameCount, c.boxFrames) << c.what;
    }
}

// A copy that is damaged or not a copy at all is rebuilt from the JSON, never trusted.
TEST_F(CachedLoad, DamagedCopyIsRebuilt) {
    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
    };
    const Case cases[] = {
        {"truncated", [](std::string b) { return b.substr(0, b.size() - 3); }},
        {"a flipped byte",
         [](std::string b) {
             b[b.size() - 20] ^= 0x04;
             return b;
         }},
        {"empty", [](std::string) { return std::string(); }},
        {"not a copy", [](std::string) { return std::string("{\"clips\": {}}"); }},
        {"another version",
         [](std::string b) {
             b[8] = static_cast<char>(b[8] + 1);
             return b;
         }},
    };
    content::CacheUse use{};
    ASSERT_TRUE(load(use).ok());
    const std::string good = cacheBytes();
    const auto expected = *load(use).content;
    for (const auto& c : cases) {
        std::ofstream(cache(), std::ios::binary | std::ios::trunc) << c.damage(good);
        auto r = load(use);
        ASSERT_TRUE(r.ok()) << c.what;
        EXPECT_EQ(use, content::CacheUse::Written) << c.what;
        EXPECT_TRUE(*r.content == expected) << c.what;
        EXPECT_EQ(cacheBytes(), good) << c.what;
    }
}

// Content broken after a good copy was made: the JSON's errors, with file, pointer and line.
TEST_F(CachedLoad, BrokenContentReportsItsErrorsNotTheCopy) {
    content::CacheUse use{};
    ASSERT_TRUE(load(use).ok());
    const std::string good = cacheBytes();
    struct Case {
        const char* what;
        const char* text;
        content::Error error;
    };
    const Case cases[] = {
        {"a syntax error",
         "{\"$schema\": \"schema/content.schema.json\",\n \"clips\": {\"Box\": {\"frames\": 3,}}}",
         {"b.json", "", 2, 30, ""}},
        {"a wrong value",
         "{\"$schema\": \"schema/content.schema.json\",\n \"clips\": {\"Box\": {\"frames\": "
         "\"3\"}}}",
         {"b.json", "/clips/Box/frames", 2, 20, "expected an integer, got a string"}},
        {"a missing clip",
         "{\"$schema\": \"schema/content.schema.json\",\n \"clips\": {\"Bx\": {\"frames\": 3}}}",
         {"a.json", "/clips/Root/layers/0/clip", 1, 87, "unknown clip 'Box'; did you mean 'Bx'?"}},
    };
    for (const auto& c : cases) {
        write("b.json", c.text);
        auto r = load(use);
        EXPECT_FALSE(r.content.has_value()) << c.what;
        EXPECT_EQ(use, content::CacheUse::NotWritten) << c.what;
        auto e = std::find_if(r.errors.begin(), r.errors.end(), [&](const content::Error& e) {
            return fs::path(e.file).filename() == c.error.file && e.pointer == c.error.pointer;
        });
        ASSERT_NE(e, r.errors.end()) << c.what << "\n" << errorsOf(r);
        EXPECT_EQ(std::pair(e->line, e->column), std::pair(c.error.line, c.error.column))
            << c.what << ": " << e->format();
        if (!c.error.message.empty()) {
            EXPECT_EQ(e->message, c.error.message) << c.what;
        } else {
            EXPECT_NE(e->message.find("syntax error"), std::string::npos) << e->format();
        }
        EXPECT_EQ(cacheBytes(), good) << c.what;  // the good copy stays for the good content
    }
}

}  // namespace
