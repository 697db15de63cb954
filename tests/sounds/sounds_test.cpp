// SPDX-License-Identifier: MIT
// The four sounds as the game gets them: format, length, loudness and true peak against the
// targets of docs/sounds.md, DC, silent ends, an even scream, the music on a phone's speaker,
// the music's seam, and that the synthesiser writes the same bytes every time.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loudness.hpp"
#include "sounds.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path kSoundDir = MIRUDAN_SOUND_DIR;

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A decoded 16-bit PCM WAV: samples per channel, as fractions of full scale.
struct Wav {
    int channels = 0;
    std::uint32_t rate = 0;
    int bits = 0;
    std::vector<std::vector<double>> samples;
    std::size_t frames() const { return samples.empty() ? 0 : samples.front().size(); }
};

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Reads the chunks of a RIFF/WAVE file; on a malformed file returns false with `error` set.
bool decodeWav(const std::vector<std::uint8_t>& b, Wav& wav, std::string& error) {
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
        error = "not a RIFF/WAVE file";
        return false;
    }
    if (le(b, 4, 4) + 8 != b.size()) {
        error = "RIFF size " + std::to_string(le(b, 4, 4)) + " does not match the file";
        return false;
    }
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + static_cast<long>(at),
                             b.begin() + static_cast<long>(at) + 4);
        const std::size_t size = le(b, at + 4, 4);
        const std::size_t body = at + 8;
        if (body + size > b.size()) {
            error = "chunk '" + id + "' runs past the end of the file";
            return false;
        }
        if (id == "fmt ") {
            if (size < 16 || le(b, body, 2) != 1) {
                error = "not PCM";
                return false;
            }
            wav.channels = static_cast<int>(le(b, body + 2, 2));
            wav.rate = le(b, body + 4, 4);
            wav.bits = static_cast<int>(le(b, body + 14, 2));
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat || wav.bits != 16 || wav.channels < 1) {
                error = "data before a 16-bit format chunk";
                return false;
            }
            const std::size_t step = 2 * static_cast<std::size_t>(wav.channels);
            if (size % step != 0) {
                error = "data is not a whole number of frames";
                return false;
            }
            wav.samples.assign(static_cast<std::size_t>(wav.channels), {});
            for (std::size_t i = 0; i < size; i += 2) {
                const auto v = static_cast<std::int16_t>(le(b, body + i, 2));
                wav.samples[(i / 2) % static_cast<std::size_t>(wav.channels)].push_back(v /
                                                                                        32768.0);
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    error = "no data chunk";
    return false;
}

Wav loadSound(const std::string& name) {
    const fs::path path = kSoundDir / (name + ".wav");
    Wav wav;
    std::string error;
    EXPECT_TRUE(decodeWav(readBytes(path), wav, error)) << path << ": " << error;
    return wav;
}

double dbfs(double level) {
    return 20.0 * std::log10(level);
}

struct SoundCase {
    const char* name;
    double minSeconds;
    double maxSeconds;
};

const SoundCase kSounds[] = {
    {"ClickSE", 0.040, 0.070},
    {"Jin", 1.3, 1.7},
    {"Scream", 0.8, 1.2},
    {"Bgm", 20.0, 120.0},
};

// Played once from the start: they begin and end in silence. Bgm loops instead (BgmLoop).
const char* const kOneShots[] = {"ClickSE", "Jin", "Scream"};

class EachSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(EachSound, IsCdQualityPcmOfTheRightLength) {
    const SoundCase& c = GetParam();
    const Wav wav = loadSound(c.name);
    EXPECT_EQ(wav.rate, 44100u);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_TRUE(wav.channels == 1 || wav.channels == 2) << wav.channels << " channels";
    const double seconds = static_cast<double>(wav.frames()) / 44100.0;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
}

// The sound as the synthesiser's meter takes it.
synth::Audio audioOf(const Wav& wav) {
    synth::Audio a;
    a.channels = wav.samples;
    return a;
}

synth::Ends endsOf(const std::string& name) {
    return name == "Bgm" ? synth::Ends::Loop : synth::Ends::Silent;
}

TEST_P(EachSound, HasHeadroomAndNoDcOffset) {
    const Wav wav = loadSound(GetParam().name);
    for (const auto& ch : wav.samples) {
        double sum = 0.0;
        for (double v : ch) sum += v;
        // Under -54 dBFS: an offset this small neither thumps on start and stop nor eats headroom.
        EXPECT_LT(std::abs(sum / static_cast<double>(ch.size())), 0.002) << "DC offset";
    }
    EXPECT_LE(synth::truePeakDb(audioOf(wav), endsOf(GetParam().name)), synth::kTruePeakDbtp)
        << "true peak over the ceiling";
}

INSTANTIATE_TEST_SUITE_P(Sounds, EachSound, ::testing::ValuesIn(kSounds),
                         [](const auto& info) { return std::string(info.param.name); });

class OneShot : public ::testing::TestWithParam<const char*> {};

TEST_P(OneShot, StartsAndEndsInSilence) {
    const Wav wav = loadSound(GetParam());
    for (const auto& ch : wav.samples) {
        ASSERT_FALSE(ch.empty());
        // A sample larger than this at either end is an audible click.
        EXPECT_LT(std::abs(ch.front()), 0.001);
        EXPECT_LT(std::abs(ch.back()), 0.001);
    }
}

INSTANTIATE_TEST_SUITE_P(Sounds, OneShot, ::testing::ValuesIn(kOneShots),
                         [](const auto& info) { return std::string(info.param); });

// What the player hears of each sound, relative to the others (docs/sounds.md, Loudness).
struct Levels {
    double bgm, bgmLoudest, jin, scream, click;
    static Levels measure(bool phone) {
        auto of = [&](const char* name) {
            synth::Audio a = audioOf(loadSound(name));
            return phone ? synth::throughPhoneSpeaker(a, endsOf(name)) : a;
        };
        const synth::Audio bgm = of("Bgm");
        auto loudest = [&](const char* name) {
            return synth::maxMomentaryLufs(of(name), synth::Ends::Silent);
        };
        return {synth::integratedLufs(bgm, synth::Ends::Loop),
                synth::maxMomentaryLufs(bgm, synth::Ends::Loop), loudest("Jin"), loudest("Scream"),
                loudest("ClickSE")};
    }
};

TEST(Loudness, EachSoundSitsAtItsTarget) {
    const Levels l = Levels::measure(false);
    // The music near -18 LUFS after the master volume of 0.4 (-7.96 dB).
    EXPECT_NEAR(l.bgm + 20 * std::log10(0.4), -18.0, 0.5);
    EXPECT_NEAR(l.jin, l.bgmLoudest, 1.0) << "the jingle's loudest 400 ms against the music's";
    EXPECT_GE(l.jin - l.scream, 2.0) << "the scream is as loud as the jingle";
    EXPECT_LE(l.jin - l.scream, 4.0) << "the scream is too quiet next to the jingle";
    EXPECT_NEAR(l.bgm - l.click, 12.0, 1.5) << "the click against the music";
}

TEST(Loudness, TheMusicCarriesOnAPhoneSpeakerAndTheScreamStaysUnderIt) {
    const Levels full = Levels::measure(false);
    const Levels phone = Levels::measure(true);
    // Bass and kick with harmonics over 400 Hz: the music loses little on a small speaker.
    EXPECT_LT(full.bgm - phone.bgm, 2.0) << "the music thins out on a phone";
    EXPECT_LT(phone.scream, phone.bgmLoudest) << "on a phone the scream is louder than the music";
    EXPECT_NEAR(phone.jin, phone.bgmLoudest, 1.5);
}

TEST(BgmLoop, HasADynamicShape) {
    // A lighter first half and a drop (docs/sounds.md): more than the 0.5 LU of one groove
    // repeated, and still one level of music rather than loud and soft parts.
    const double range = synth::loudnessRange(audioOf(loadSound("Bgm")), synth::Ends::Loop);
    EXPECT_GE(range, 1.0);
    EXPECT_LE(range, 4.0);
}

TEST(Scream, IsEvenInLevelWithNoSpikeOrHole) {
    const Wav wav = loadSound("Scream");
    const auto& x = wav.samples[0];
    // RMS in 25 ms pieces from the end of the attack to the start of the fade.
    std::vector<double> levels;
    for (std::size_t at = 2205; at + 1102 <= 30870; at += 1102) {
        double sum = 0.0;
        for (std::size_t i = at; i < at + 1102; ++i) sum += x[i] * x[i];
        levels.push_back(dbfs(std::sqrt(sum / 1102)));
    }
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LT(*high - *low, 3.0) << "from " << *low << " to " << *high << " dBFS";
    // The peak sets no level of its own: a crest factor of a voice, not of a spike.
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::abs(v));
    EXPECT_LT(dbfs(peak) - *high, 12.0);
}

// Magnitude spectrum of x[from, to) at `step` Hz steps up to `top` Hz, through a Blackman
// window (low leakage, so a local maximum is a partial) or none (for a sound that starts and
// ends in silence anyway).
std::vector<double> spectrum(const std::vector<double>& x, std::size_t from, std::size_t to,
                             double step, double top, bool window = true) {
    std::vector<double> out;
    const double n = static_cast<double>(to - from);
    for (double hz = step; hz < top; hz += step) {
        double re = 0.0, im = 0.0;
        const double w = 2 * M_PI * hz / 44100.0;
        for (std::size_t i = from; i < to; ++i) {
            const double k = static_cast<double>(i - from);
            const double a = 2 * M_PI * k / n;
            const double v =
                x[i] * (window ? 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a) : 1.0);
            re += v * std::cos(w * k);
            im -= v * std::sin(w * k);
        }
        out.push_back(std::hypot(re, im));
    }
    return out;
}

TEST(ClickSE, IsCrispWithItsEnergyWhereCrispnessLives) {
    const Wav wav = loadSound("ClickSE");
    const auto& x = wav.samples[0];
    const std::vector<double> s = spectrum(x, 0, x.size(), 50.0, 20000.0, false);
    double crisp = 0.0, all = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double hz = 50.0 * static_cast<double>(i + 1);
        all += s[i] * s[i];
        if (hz >= 2000 && hz <= 5000) crisp += s[i] * s[i];
    }
    EXPECT_GT(crisp / all, 0.25) << "2-5 kHz holds " << 100 * crisp / all << " % of the energy";
}

TEST(Jin, AttackPartialsAreHarmonicsOfTheNote) {
    // The first 85 ms are the first note alone, C5, attack and all. Every partial within
    // 25 dB of the loudest must be a whole multiple of it: a bell ratio of 3.5 would add
    // 2.5 f and 4.5 f, out of key.
    const Wav wav = loadSound("Jin");
    const auto& x = wav.samples[0];
    const double c5 = 523.25;
    const std::vector<double> s = spectrum(x, 0, 3748, 5.0, 12000.0);
    const double loudest = *std::max_element(s.begin(), s.end());
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] < s[i - 1] || s[i] < s[i + 1] || dbfs(s[i] / loudest) < -25.0) continue;
        const double hz = 5.0 * static_cast<double>(i + 1);
        EXPECT_LT(std::abs(hz - std::round(hz / c5) * c5), 0.03 * hz)
            << "a partial at " << hz << " Hz, " << dbfs(s[i] / loudest) << " dB under the loudest";
    }
}

TEST(BgmLoop, IsExactlyTwelveBarsAt120Bpm) {
    EXPECT_EQ(loadSound("Bgm").frames(), 12u * 4 * 22050);
}

TEST(BgmLoop, SeamIsNoJumpierThanTheMusicAroundIt) {
    const Wav wav = loadSound("Bgm");
    ASSERT_GT(wav.frames(), 1000u);
    for (std::size_t c = 0; c < wav.samples.size(); ++c) {
        const auto& x = wav.samples[c];
        const std::size_t n = x.size();
        std::vector<double> steps(n - 1);
        for (std::size_t i = 0; i + 1 < n; ++i) steps[i] = std::abs(x[i + 1] - x[i]);
        const double seam = std::abs(x.front() - x.back());

        std::vector<double> sorted = steps;
        const auto rank = static_cast<std::ptrdiff_t>(0.999 * static_cast<double>(sorted.size()));
        std::nth_element(sorted.begin(), sorted.begin() + rank, sorted.end());
        EXPECT_LE(seam, sorted[static_cast<std::size_t>(rank)])
            << "channel " << c << ": the seam jumps more than 99.9 % of all steps";

        // Near the seam itself: the wrap must look like its neighbours, not like a cut.
        double local = 0.0;
        for (std::size_t i = 0; i < 100; ++i) local = std::max({local, steps[i], steps[n - 2 - i]});
        EXPECT_LE(seam, 2.0 * local) << "channel " << c << ": seam " << seam
                                     << " against steps of up to " << local << " around it";
    }
}

// Runs the synthesiser with `args`; returns its exit code and leaves its stderr in `err`.
int runSynth(const std::string& args, const fs::path& errFile) {
    const std::string command = std::string("'") + MIRUDAN_SYNTH + "' " + args + " 2> '" +
                                errFile.string() + "' >/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Synth : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("mirudan-synth-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(Synth, WritesTheSameBytesAsTheBuildDid) {
    const fs::path out = dir_ / "out";
    ASSERT_EQ(runSynth("'" + out.string() + "'", dir_ / "err"), 0) << readText(dir_ / "err");
    for (const SoundCase& c : kSounds) {
        const std::string file = std::string(c.name) + ".wav";
        const auto again = readBytes(out / file);
        ASSERT_FALSE(again.empty()) << file;
        EXPECT_TRUE(again == readBytes(kSoundDir / file)) << file << " differs between runs";
    }
    EXPECT_FALSE(fs::exists(out / "Bgm.wav.part")) << "temporary file left behind";
}

TEST_F(Synth, RefusesBadArgumentsSayingWhy) {
    const fs::path blocker = dir_ / "a-file";
    std::ofstream(blocker) << "not a directory";
    struct Case {
        std::string args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"", 2, "expected one argument, the output directory, got 0"},
        {"a b", 2, "expected one argument, the output directory, got 2"},
        {"--loud", 2, "unknown option '--loud'"},
        {"'" + blocker.string() + "'", 1, "cannot make directory '" + blocker.string() + "'"},
        {"'" + (blocker / "sub").string() + "'", 1, "cannot make directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("arguments: " + c.args);
        EXPECT_EQ(runSynth(c.args, dir_ / "err"), c.exitCode);
        EXPECT_NE(readText(dir_ / "err").find(c.message), std::string::npos)
            << readText(dir_ / "err");
    }
}

}  // namespace
