// SPDX-License-Identifier: MIT
// The desktop's sound: the mixer rendered directly (stops and master volume changes are
// ramps, streamed sounds loop seamlessly, completions come once and never for a stop),
// and the whole backend on SDL's dummy and disk audio devices: completions reach the
// event queue, and what the device really plays has no step at a stop or a mute.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "sdl_audio.hpp"
#include "sdl_sound_mix.hpp"

namespace {

using platform::sdl::MixerAudio;
using platform::sdl::SoundMix;

constexpr double kPi = 3.14159265358979323846;

// A 16-bit WAV at 44100 Hz: a sine of `hz` at `level` (0 for silence), `frames` long.
void writeWav(const std::filesystem::path& path, std::size_t frames, int channels = 2,
              double hz = 0, double level = 0) {
    const std::uint32_t bytes = static_cast<std::uint32_t>(frames * 2 * channels);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(channels));
    u32(44100);
    u32(44100 * 2 * static_cast<std::uint32_t>(channels));
    u16(static_cast<std::uint16_t>(2 * channels));
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = level * std::sin(2 * kPi * hz * static_cast<double>(i) / 44100.0);
        const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
        for (int c = 0; c < channels; ++c) u16(static_cast<std::uint16_t>(s));
    }
}

// Largest step between neighbouring samples of channel `c` in [from, to).
double largestStep(const std::vector<float>& frames, std::size_t from, std::size_t to, int c = 0) {
    double step = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        step = std::max(step, std::abs(double(frames[2 * i + c]) - frames[2 * (i - 1) + c]));
    return step;
}

std::filesystem::path scratchDir(const char* what) {
    auto dir = std::filesystem::temp_directory_path() /
               (std::string("mirudan-") + what + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// ---- The mixer itself ---------------------------------------------------------------------

class SoundMixTest : public testing::Test {
protected:
    void SetUp() override {
        dir = scratchDir("mix");
        // One period of 441 Hz is 100 frames: both tones loop, from 0 or the offsets below,
        // without a seam of their own.
        writeWav(dir / "tone.wav", 4400, 1, 441, 0.5);  // held in memory
        writeWav(dir / "long.wav", SoundMix::kStreamFrames + 100 * 37, 2, 441, 0.5);  // streamed
        for (const char* name : {"tone", "long"})
            ASSERT_FALSE(mix.addSound(name, dir / (std::string(name) + ".wav")));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Renders `frames` frames in device-sized pieces, appending to `out`.
    void render(std::size_t frames) {
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min<std::size_t>(1024, frames - done);
            std::vector<float> piece(2 * n);
            mix.render(piece.data(), n);
            out.insert(out.end(), piece.begin(), piece.end());
            done += n;
        }
    }
    std::size_t at() const { return out.size() / 2; }

    std::filesystem::path dir;
    std::vector<std::uint64_t> completed;
    SoundMix mix{[this](std::uint64_t id) { completed.push_back(id); }};
    std::vector<float> out;
};

TEST_F(SoundMixTest, AStopFadesOutOverTwentyMillisecondsAndNeverCompletes) {
    mix.start(1, mix.prepare("tone", 0, 10));
    render(1025);  // at a crest of the tone, where a step would be largest
    const double own = largestStep(out, 0, at());
    const std::size_t stopAt = at();
    mix.stop(1);
    render(3000);
    EXPECT_LE(largestStep(out, stopAt - 1, at()), own * 1.01) << "the stop clicks";
    // Still sounding 5 ms in, silent from 20 ms on.
    EXPECT_GT(largestStep(out, stopAt + 150, stopAt + 250), own * 0.5);
    for (std::size_t i = stopAt + SoundMix::kRampFrames; i < at(); ++i)
        ASSERT_EQ(out[2 * i], 0.0f) << "frame " << i - stopAt << " after the stop";
    EXPECT_TRUE(mix.takeEnded().size() == 1 && mix.voices() == 0);
    EXPECT_TRUE(completed.empty());
}

TEST_F(SoundMixTest, TheMasterVolumeRampsEveryPlayingSoundDownAndUpAgain) {
    mix.start(1, mix.prepare("tone", 0, 100));
    mix.start(2, mix.prepare("long", 0, 1));
    render(1525);  // at a crest of the tone, where a step would be largest
    const double own = largestStep(out, 0, at());
    const std::size_t muteAt = at();
    mix.setMasterVolume(0);
    render(2000);
    const std::size_t backAt = at();
    mix.setMasterVolume(0.4);
    render(2000);
    EXPECT_LE(largestStep(out, 0, at()), own * 1.01) << "the volume steps";
    EXPECT_EQ(largestStep(out, muteAt + SoundMix::kRampFrames, backAt), 0.0) << "not muted";
    EXPECT_NEAR(largestStep(out, at() - 500, at()), 0.4 * own, 0.02 * own);
}

struct LoopCase {
    const char* sound;
    std::size_t offset;
    int loops;
    std::size_t frames;  // of the sound
};

class SoundMixLoops : public SoundMixTest, public testing::WithParamInterface<LoopCase> {};

TEST_P(SoundMixLoops, PlaysTheSoundOverAndOverWithoutASeamThenCompletesOnce) {
    const LoopCase& c = GetParam();
    mix.start(7, mix.prepare(c.sound, c.offset, c.loops));
    const std::size_t length = (c.frames - c.offset) * static_cast<std::size_t>(c.loops);
    render(length + 3000);
    EXPECT_EQ(completed, std::vector<std::uint64_t>{7});
    // The tone everywhere it should sound (its steps never larger than a sine's), then silence.
    const double expected = 0.5 * 2 * std::sin(kPi * 441 / 44100.0);
    EXPECT_NEAR(largestStep(out, 0, length), expected, 0.01 * expected);
    for (std::size_t i = 0; i + 1 < length; i += 50)
        ASSERT_NEAR(out[2 * i],
                    0.5 * std::sin(2 * kPi * double(c.offset + i % (c.frames - c.offset)) / 100.0),
                    1e-3)
            << "frame " << i;
    EXPECT_EQ(largestStep(out, length, at()), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, SoundMixLoops,
    testing::Values(LoopCase{"tone", 0, 3, 4400}, LoopCase{"tone", 1000, 2, 4400},
                    LoopCase{"long", 0, 2, SoundMix::kStreamFrames + 3700},
                    LoopCase{"long", 150000, 3, SoundMix::kStreamFrames + 3700}),
    [](const auto& info) {
        return std::string(info.param.sound) + (info.param.offset ? "FromAnOffset" : "");
    });

TEST_F(SoundMixTest, RefusesFilesItCannotPlaySayingWhy) {
    std::ofstream(dir / "text.wav") << "hello";
    EXPECT_EQ(mix.addSound("x", dir / "text.wav").value_or(""), "not a RIFF/WAVE file");
    EXPECT_NE(mix.addSound("x", dir / "missing.wav").value_or("").find("cannot open"),
              std::string::npos);
    EXPECT_EQ(mix.prepare("x", 0, 1), nullptr);
    EXPECT_EQ(mix.prepare("tone", 4400, 1), nullptr);  // starts past the end
}

// ---- The backend on a real SDL audio device ------------------------------------------------

class MixerAudioTest : public testing::Test {
protected:
    void open(const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        dir = scratchDir("audio");
        writeWav(dir / "short.wav", 1323);
        writeWav(dir / "long.wav", 132300);
        writeWav(dir / "hum.wav", 44100, 2, 220, 0.5);  // 220 whole periods: a seamless loop
        audio = std::make_unique<MixerAudio>(
            std::map<std::string, std::string>{
                {"Short", "short.wav"}, {"Long", "long.wav"}, {"Hum", "hum.wav"}},
            dir);
        if (!audio->open()) GTEST_SKIP() << "no " << driver << " audio device";
    }
    void SetUp() override { open("dummy"); }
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

TEST_F(MixerAudioTest, AStoppedPlaybackIsOverAtOnceAndNeverCompletes) {
    platform::PlaybackId music = audio->play("Long", 0, 10);
    ASSERT_NE(music, 0u);
    audio->stop(music);
    EXPECT_EQ(audio->live(), 0u);  // over for the game, though it still fades out
    platform::PlaybackId again = audio->play("Long", 0, 1);
    ASSERT_NE(again, music);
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
    for (int i = 0; i < 20; ++i) started.push_back(audio->play("Short", 0, 1));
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

// What the device plays, captured by SDL's disk driver: a hum is muted, brought back,
// stopped. Nowhere may the output step more than the hum itself does.
class MixerAudioOnDisk : public MixerAudioTest {
protected:
    void SetUp() override {
        capture = scratchDir("disk") / "out.raw";
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        open("disk");
    }
    void TearDown() override {
        MixerAudioTest::TearDown();
        std::filesystem::remove_all(capture.parent_path());
    }
    std::filesystem::path capture;
};

TEST_F(MixerAudioOnDisk, NoStepAtAStopOrAMuteLargerThanTheSoundsOwn) {
    platform::PlaybackId hum = audio->play("Hum", 0, 10);
    ASSERT_NE(hum, 0u);
    SDL_Delay(150);
    audio->setMasterVolume(0);
    SDL_Delay(150);
    audio->setMasterVolume(1);
    SDL_Delay(150);
    audio->stop(hum);
    SDL_Delay(150);
    audio.reset();  // closes the capture

    std::ifstream in(capture, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    const std::size_t frames = out.size() / 2;
    ASSERT_GT(frames, 44100u * 4 / 10) << "the disk device captured too little";

    // Where it sounds and where it is silent, in 5 ms pieces.
    std::string shape;
    for (std::size_t i = 0; i + 220 <= frames; i += 220) {
        const double step = largestStep(out, i, i + 220);
        shape += step == 0 ? '.' : step > 0.5 * 2 * std::sin(kPi * 220 / 44100.0) * 0.9 ? '#' : '~';
    }
    shape.erase(std::unique(shape.begin(), shape.end()), shape.end());
    // Leading silence before the device's first callback is fine; the rest is hum, mute,
    // hum, stop, each with a ramp between.
    EXPECT_NE(shape.find("#~.~#~."), std::string::npos) << shape;

    const double own = 0.5 * 2 * std::sin(kPi * 220 / 44100.0);
    for (int c = 0; c < 2; ++c)
        EXPECT_LE(largestStep(out, 0, frames, c), own * 1.05)
            << "channel " << c << ": a step larger than the hum's own";
}

}  // namespace
