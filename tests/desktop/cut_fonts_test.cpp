// SPDX-License-Identifier: MIT
// The fonts cut down at build time: every text the game's content can show comes out of
// them pixel for pixel as from the full files, and they are used only while they cover
// what the loaded content can show.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "content/test_support.hpp"
#include "game_content.hpp"
#include "painter.hpp"
#include "shot.hpp"
#include "unsaved_notice.hpp"

namespace {

namespace fs = std::filesystem;

render::Fonts cutFonts(const clip::Library& library) {
    return render::Fonts::open(gameContent().settings.font, MIRUDAN_CUT_FONTS,
                               render::charactersShown(library));
}

// Whether two renderings are the same picture, byte for byte.
bool samePixels(SDL_Surface* a, SDL_Surface* b) {
    if (!a || !b) return a == b;
    if (a->w != b->w || a->h != b->h || a->format->format != b->format->format) return false;
    for (int y = 0; y < a->h; ++y) {
        if (std::memcmp(static_cast<const char*>(a->pixels) + y * a->pitch,
                        static_cast<const char*>(b->pixels) + y * b->pitch,
                        static_cast<std::size_t>(a->w) * a->format->BytesPerPixel) != 0)
            return false;
    }
    return true;
}

TEST(CutFonts, DrawEveryTextOfTheContentAsTheFullFontsDo) {
    render::Fonts full = render::Fonts::open(gameContent().settings.font);
    render::Fonts cut = cutFonts(gameContent().library);
    ASSERT_TRUE(full.regular && full.bold);
    ASSERT_TRUE(cut.cut && cut.regular && cut.bold);
    std::set<std::pair<std::string, bool>> texts;
    for (const auto& [id, def] : gameContent().library.all())
        for (const auto& layer : def.layers)
            for (const auto& shape : layer.shapes)
                if (const auto* text = std::get_if<clip::Text>(&shape.geometry))
                    texts.emplace(text->text, text->bold);
    for (const char* line : render::kUnsavedNoticeLines) texts.emplace(line, true);
    texts.emplace("STAGE 40 ０１２３４５６７８９", false);
    ASSERT_GT(texts.size(), 10u);
    // As the painter draws: a size, a weight, and an outline for outlined texts.
    for (const auto& [text, bold] : texts) {
        for (auto [size, outline] : {std::pair{17, 0}, std::pair{48, 0}, std::pair{30, 3}}) {
            SDL_Surface* drawn[2];
            for (int i = 0; i < 2; ++i) {
                TTF_Font* font = bold ? (i ? cut : full).bold : (i ? cut : full).regular;
                TTF_SetFontSize(font, size);
                TTF_SetFontOutline(font, outline);
                drawn[i] =
                    TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
                TTF_SetFontOutline(font, 0);
            }
            EXPECT_TRUE(drawn[0] && samePixels(drawn[0], drawn[1]))
                << "'" << text << "' " << (bold ? "bold" : "regular") << " at " << size
                << " px, outline " << outline;
            SDL_FreeSurface(drawn[0]);
            SDL_FreeSurface(drawn[1]);
        }
    }
}

// Content edited with a character the cut copies lack, a cut list that names another font
// or only one face, or no cut copies: the full font, with no error.
TEST(CutFonts, UsedOnlyWhileTheyCoverWhatTheContentCanShow) {
    const fs::path dir = scratchFolder("cut-fonts-");
    fs::create_directories(dir);
    auto [regular, bold] = std::pair{gameContent().settings.font, std::string()};
    bold = regular;
    bold.replace(bold.rfind("Regular"), 7, "Bold");
    const fs::path cut = MIRUDAN_CUT_FONTS;
    auto folderWith = [&](const std::string& name, const std::string& list) {
        fs::path folder = dir / name;
        fs::create_directories(folder);
        for (const char* file : {"game-regular.otf", "game-bold.otf"})
            fs::copy_file(cut / file, folder / file);
        std::ofstream(folder / "fonts.txt") << list;
        return folder;
    };
    const std::string both = "game-regular.otf\t" + regular + "\ngame-bold.otf\t" + bold + "\n";

    clip::Library withText = gameContent().library;
    clip::ClipDef def;
    def.id = "EditedSign";
    def.layers.push_back(clip::Layer{.shapes = {clip::Shape{clip::Text{"鬱"}, {}}}});
    withText.add(def);
    clip::Library withProp = gameContent().library;
    def.layers = {clip::Layer{.props = {{"stage", "鬱"}}}};
    withProp.add(def);

    struct Case {
        const char* what;
        fs::path folder;
        const clip::Library* library;
        bool cutUsed;
    } cases[] = {
        {"the game's content", folderWith("same", both), &gameContent().library, true},
        {"a text with a character they lack", folderWith("text", both), &withText, false},
        {"a prop a text is filled from", folderWith("prop", both), &withProp, false},
        {"cut from another font", folderWith("other", "game-regular.otf\t/usr/share/fonts\n"),
         &gameContent().library, false},
        {"the bold face not cut", folderWith("one", "game-regular.otf\t" + regular + "\n"),
         &gameContent().library, false},
        {"no cut copies", dir / "none", &gameContent().library, false},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        render::Fonts fonts = render::Fonts::open(gameContent().settings.font, c.folder,
                                                  render::charactersShown(*c.library));
        EXPECT_EQ(fonts.cut, c.cutUsed) << c.what;
        EXPECT_TRUE(fonts.regular && fonts.bold) << c.what;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    fs::remove_all(dir);
}

}  // namespace
