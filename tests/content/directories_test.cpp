// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content/loader.hpp"
#include "content/test_support.hpp"

namespace {

namespace fs = std::filesystem;

// A scratch tree of content files, removed afterwards (one per process: builds run side by side).
class ContentDirs : public testing::Test {
protected:
    void SetUp() override {
        root_ = scratchFolder("mirudan-content-");
        write("schema/content.schema.json", "{}");
        write("schema/settings.schema.json", "{}");
    }
    void TearDown() override { fs::remove_all(root_); }
    /// Writes a file; a JSON object without "$schema" gets one that leads to the scratch
    /// tree's schema/ (as every content file must have).
    fs::path write(const std::string& rel, std::string text) {
        auto p = root_ / rel;
        fs::create_directories(p.parent_path());
        if (text.starts_with("{") && text.find("$schema") == std::string::npos) {
            std::string schema = p.filename() == "settings.json" ? "settings" : "content";
            auto path = fs::relative(root_ / "schema", p.parent_path()) / (schema + ".schema.json");
            text.insert(1, "\"$schema\": \"" + path.generic_string() + "\", ");
        }
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    fs::path dir(const std::string& rel) const { return root_ / rel; }

    fs::path root_;
};

TEST_F(ContentDirs, LaterDirectoryReplacesClipsAndSubfoldersAreRead) {
    write("real/a.json", R"({"clips": {"Box": {"frames": 2}, "Star": {}}})");
    write("real/stages/s1.json", R"({"clips": {"Course1": {"layers": [{"clip": "Star"}]}}})");
    write("real/schema/content.schema.json", R"({"not": "content"})");
    write("fixture/box.json", R"({"clips": {"Box": {"frames": 5}}})");
    auto r = content::loadDirectories({dir("real"), dir("fixture")});
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    const auto& lib = r.content->library;
    EXPECT_EQ(lib.all().size(), 3u);
    EXPECT_EQ(lib.find("Box")->frameCount, 5);
    EXPECT_EQ(r.content->clipFiles.at("Box"), dir("fixture/box.json").string());
    EXPECT_EQ(r.content->fileCount, 3);
}

TEST_F(ContentDirs, DuplicateIdWithinOneDirectoryIsAnError) {
    write("real/a.json", R"({"clips": {"Box": {}}})");
    write("real/b.json", "{\"clips\": {\n  \"Box\": {}}}");
    auto r = content::loadDirectories({dir("real")});
    ASSERT_EQ(r.errors.size(), 1u) << errorsOf(r);
    EXPECT_EQ(r.errors[0].format(), dir("real/b.json").string() +
                                        ":2:3: /clips/Box: clip 'Box' is already defined in " +
                                        dir("real/a.json").string());
}

TEST_F(ContentDirs, ReferencesResolveAcrossDirectoriesAndErrorsNameTheirFile) {
    write("real/a.json",
          R"({"clips": {"Root": {"layers": [{"clip": "Child"}, {"clip": "Gone"}]}}})");
    write("fixture/b.json", R"({"clips": {"Child": {}}})");
    auto r = content::loadDirectories({dir("real"), dir("fixture")});
    ASSERT_EQ(r.errors.size(), 1u) << errorsOf(r);
    EXPECT_EQ(r.errors[0].file, dir("real/a.json").string());
    EXPECT_EQ(r.errors[0].pointer, "/clips/Root/layers/1/clip");
    EXPECT_EQ(r.errors[0].message, "unknown clip 'Gone'");
}

TEST_F(ContentDirs, LastSettingsFileWinsKeyByKey) {
    write(
        "real/settings.json",
        R"({"frameRate": 30, "stage": [320, 480], "root": "Top", "font": "fonts/a.ttf", "sounds": {"Jin": "Jin.wav"}})");
    write("real/fonts/a.ttf", "not really a font");
    write("real/a.json", R"({"clips": {"Top": {}, "Other": {}}})");
    write("fixture/settings.json", R"({"frameRate": 60, "root": "Other"})");
    auto r = content::loadDirectories({dir("real"), dir("fixture")});
    ASSERT_TRUE(r.ok()) << errorsOf(r);
    const auto& s = r.content->settings;
    EXPECT_EQ(s.frameRate, 60);
    EXPECT_EQ(s.stageWidth, 320);
    EXPECT_EQ(s.stageHeight, 480);
    EXPECT_EQ(s.root, "Other");
    EXPECT_EQ(s.font, dir("real/fonts/a.ttf").string());  // relative to its settings file
    EXPECT_EQ(s.sounds, (std::map<std::string, std::string>{{"Jin", "Jin.wav"}}));
}

TEST_F(ContentDirs, MissingDirectoryAndBadSettingsAreErrors) {
    write("real/settings.json",
          "{\"$schema\": \"../schema/settings.schema.json\",\n" +
              std::string(R"( "frameRate": 0, "stage": [640, -1], "root": "Nope", "sound": {}, )") +
              R"("font": "/no/such.ttf"})");
    auto r = content::loadDirectories({dir("real"), dir("absent")});
    std::string file = dir("real/settings.json").string();
    std::vector<std::string> got;
    for (const auto& e : r.errors) got.push_back(e.format());
    EXPECT_EQ(got, (std::vector<std::string>{
                       file + ":2:2: /frameRate: frameRate must be at least 1, got 0",
                       file + ":2:18: /stage: the stage size must be greater than 0, got [640,-1]",
                       file + ":2:38: /root: unknown clip 'Nope'",
                       file + ":2:54: /sound: unknown key 'sound'; did you mean 'sounds'?",
                       file + ":2:67: /font: no such font file '/no/such.ttf'",
                       dir("absent").string() + ": no such content directory",
                   }));
}

TEST_F(ContentDirs, SchemaPathMustLeadToTheSchemaOfItsKind) {
    write("real/a.json", R"({"$schema": "../schema/settings.schema.json", "clips": {}})");
    write("real/deep/b.json", R"({"$schema": "../schema/content.schema.json", "clips": {}})");
    write("real/c.json", R"({"clips": {}})");
    auto r = content::loadDirectories({dir("real")});
    std::vector<std::string> got;
    for (const auto& e : r.errors) got.push_back(e.format());
    EXPECT_EQ(got, (std::vector<std::string>{
                       dir("real/a.json").string() +
                           ":1:2: /$schema: expected a path to content.schema.json, got "
                           "'../schema/settings.schema.json'",
                       dir("real/deep/b.json").string() + ":1:2: /$schema: no such schema file '" +
                           dir("real/deep/../schema/content.schema.json").string() + "'",
                   }));
}

TEST(ExtraChecks, ProblemsAreReportedWhereTheyPoint) {
    auto check = [](const clip::Library& lib) {
        std::vector<clip::DefProblem> problems;
        if (lib.find("Screen")) {
            problems.push_back({"Screen", "", "clip 'Screen' (GameScreen): no frame label 'x'"});
            problems.push_back({"Screen", "/layers/1", "child 'b' is wrong"});
        }
        problems.push_back({"", "", "something about no clip"});
        return problems;
    };
    auto r = content::loadString(
        "{\"$schema\": \"s\", \"clips\": {\n  \"Screen\": {\"frames\": 2, \"layers\": [\n"
        "    {\"shapes\": []},\n    {\"name\": \"b\", \"shapes\": []}]}}}",
        "game.json", check);
    std::vector<std::string> got;
    for (const auto& e : r.errors) got.push_back(e.format());
    EXPECT_EQ(got, (std::vector<std::string>{
                       "game.json:2:3: /clips/Screen: clip 'Screen' (GameScreen): no frame "
                       "label 'x'",
                       "game.json:4:5: /clips/Screen/layers/1: child 'b' is wrong",
                       "something about no clip",
                   }));
}

}  // namespace
