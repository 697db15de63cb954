// SPDX-License-Identifier: MIT
// The mixer backend on SDL's dummy audio device: completions reach the event queue,
// a stopped playback never completes, and a reused channel never completes the wrong
// playback.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "sdl_audio.hpp"

namespace {

using platform::sdl::MixerAudio;

// A short 16-bit stereo WAV of silence.
void writeWav(const std::filesystem::path& path, int ms) {
    const int rate = 44100, frames = rate * ms / 1000, bytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    std::vector<char> zeros(static_cast<std::size_t>(bytes), 0);
    out.write(zeros.data(), bytes);
}

class MixerAudioTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        dir = std::filesystem::temp_directory_path() /
              ("mirudan-audio-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        writeWav(dir / "short.wav", 30);
        writeWav(dir / "long.wav", 3000);
        audio = std::make_unique<MixerAudio>(
            std::map<std::string, std::string>{{"Short", "short.wav"}, {"Long", "long.wav"}}, dir);
        if (!audio->open()) GTEST_SKIP() << "no dummy audio device";
    }
    void TearDown() override {
        audio.reset();
        SDL_Quit();
        std::filesystem::remove_all(dir);
    }
    // The completions that arrive within `ms`, as the loop would hand them back.
    std::vector<platform::PlaybackId> completions(int ms) {
        std::vector<platform::PlaybackId> ids;
        Uint32 until = SDL_GetTicks() + static_cast<Uint32>(ms);
        SDL_Event e;
        while (!SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
            if (SDL_WaitEventTimeout(&e, 10) && e.type == audio->completionEvent())
                if (auto id = audio->completedBy(e)) ids.push_back(id);
        }
        return ids;
    }
    std::filesystem::path dir;
    std::unique_ptr<MixerAudio> audio;
};

TEST_F(MixerAudioTest, AFinishedPlaybackIsReportedOnce) {
    platform::PlaybackId id = audio->play("Short", 0, 1);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(completions(600), std::vector<platform::PlaybackId>{id});
    EXPECT_EQ(audio->live(), 0u);
}

TEST_F(MixerAudioTest, AStoppedPlaybackNeverCompletesAndItsChannelIsReusedSafely) {
    platform::PlaybackId music = audio->play("Long", 0, 10);
    ASSERT_NE(music, 0u);
    audio->stop(music);  // the halt posts a completion for the channel...
    // ...and the next play takes the same channel before that event is handled:
    // the stale event must not end the new playback.
    platform::PlaybackId again = audio->play("Long", 0, 1);
    ASSERT_NE(again, 0u);
    EXPECT_TRUE(completions(200).empty());
    EXPECT_EQ(audio->live(), 1u);
    audio->stop(music);  // unknown by now: ignored
    EXPECT_EQ(audio->live(), 1u);
    audio->stop(again);
    EXPECT_TRUE(completions(100).empty());
    EXPECT_EQ(audio->live(), 0u);
}

TEST_F(MixerAudioTest, OverlappingOneShotsEachComplete) {
    std::vector<platform::PlaybackId> started;
    for (int i = 0; i < 20; ++i)
        started.push_back(audio->play("Short", 0, 1));  // more than the first channels
    for (auto id : started) ASSERT_NE(id, 0u);
    auto done = completions(1000);
    std::sort(done.begin(), done.end());
    EXPECT_EQ(done, started);
}

TEST_F(MixerAudioTest, UnknownSoundsAndOffsetsPastTheEndPlayNothing) {
    EXPECT_EQ(audio->play("Nope", 0, 1), 0u);
    EXPECT_EQ(audio->play("Short", 5000, 1), 0u);
    EXPECT_NE(audio->play("Long", 1500, 1), 0u);  // part-way in is fine
    audio->setMasterVolume(0.4);
    audio->setMasterVolume(std::nan(""));  // not a number: full volume rather than garbage
}

}  // namespace
