// SPDX-License-Identifier: MIT
#include "sounds.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "loudness.hpp"

namespace synth {

namespace {

constexpr double kTwoPi = 2.0 * kPi;

double timeOf(std::size_t frame) {
    return static_cast<double>(frame) / kSampleRate;
}

// Loudness of a struck note over time: soft attack, exponential decay, and a raised-cosine
// release that starts after `hold` seconds.
struct NoteShape {
    double attack;
    double decay;
    double hold;
    double release;
};

double shapeAt(const NoteShape& s, double t) {
    return rise(t, s.attack) * std::exp(-t / s.decay) * fall(t, s.hold, s.release);
}

// An FM tone: the carrier modulates itself 1:1 for warmth (index falling from `warmIndex` to
// `warmFloor`) and is touched by a second modulator at `bellRatio` for a bell's shimmer.
struct Voice {
    NoteShape shape;
    double warmIndex = 0;
    double warmFloor = 0;
    double warmDecay = 1;
    double bellRatio = 1;
    double bellIndex = 0;
    double bellDecay = 1;
    double vibratoHz = 0;
    double vibratoDepth = 0;  // relative, 0.01 is 1 %
    double vibratoDelay = 0;
};

// Adds one note of `voice` into `out`, starting at `startSeconds`.
void addNote(std::vector<double>& out, double startSeconds, double hz, double gain,
             const Voice& voice) {
    const std::size_t start = framesOf(startSeconds);
    const std::size_t length = framesOf(voice.shape.hold + voice.shape.release);
    double carrier = 0.0;
    double bell = 0.0;
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
        const double t = timeOf(i);
        const double vibrato = 1.0 + voice.vibratoDepth * rise(t - voice.vibratoDelay, 0.25) *
                                         std::sin(kTwoPi * voice.vibratoHz * t);
        const double f = hz * vibrato;
        const double warm =
            voice.warmFloor + (voice.warmIndex - voice.warmFloor) * std::exp(-t / voice.warmDecay);
        const double shimmer = voice.bellIndex * std::exp(-t / voice.bellDecay);
        const double y = std::sin(carrier + warm * std::sin(carrier) + shimmer * std::sin(bell));
        out[start + i] += gain * shapeAt(voice.shape, t) * y;
        carrier = std::fmod(carrier + kTwoPi * f / kSampleRate, kTwoPi);
        bell = std::fmod(bell + kTwoPi * f * voice.bellRatio / kSampleRate, kTwoPi);
    }
}

// How a sound's loudness is measured for its target.
enum class Measure { Integrated, LoudestMomentary };

// Takes out the DC, then brings the sound to `lufs` with its true peak at most kTruePeakDbtp:
// scaled to the target, and where that leaves peaks above the ceiling they are limited and
// the sound scaled again, until both hold.
void finish(Audio& audio, Ends ends, Measure measure, double lufs) {
    removeDc(audio, ends);
    auto loudness = [&] {
        return measure == Measure::Integrated ? integratedLufs(audio, ends)
                                              : maxMomentaryLufs(audio, ends);
    };
    // The limiter works on samples; aim a little under the ceiling for the peaks between them.
    double ceiling = kTruePeakDbtp - 0.2;
    for (int pass = 0; pass < 12; ++pass) {
        gainDb(audio, lufs - loudness());
        const double over = truePeakDb(audio, ends) - kTruePeakDbtp;
        if (over <= 0.0) return;
        limitPeaks(audio, std::pow(10.0, ceiling / 20.0), ends);
        ceiling -= std::max(0.05, over * 0.5);
    }
    // Still over: give up loudness rather than headroom.
    gainDb(audio, std::min(0.0, kTruePeakDbtp - 0.01 - truePeakDb(audio, ends)));
}

// Scales `x` so that its level, the RMS over `window` seconds around each sample, follows
// `shape` (the gain smoothed over the same window, and held within +-12 dB).
void evenOut(std::vector<double>& x, const std::vector<double>& shape, double window) {
    const std::size_t n = x.size();
    const std::size_t half = framesOf(window / 2);
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + x[i] * x[i];
    auto rms = [&](std::size_t i) {
        const std::size_t from = i > half ? i - half : 0, to = std::min(n, i + half + 1);
        return std::sqrt((prefix[to] - prefix[from]) / static_cast<double>(to - from));
    };
    // Held within 12 dB of the sound's median level, so its silent ends are left alone.
    std::vector<double> level(n);
    for (std::size_t i = 0; i < n; ++i) level[i] = rms(i);
    std::vector<double> sorted = level;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n / 2),
                     sorted.end());
    const double typical = sorted[n / 2];
    std::vector<double> gain(n);
    for (std::size_t i = 0; i < n; ++i)
        gain[i] = std::clamp(typical / (level[i] + 1e-12), 0.25, 4.0);
    std::vector<double> gp(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) gp[i + 1] = gp[i] + gain[i];
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = i > half ? i - half : 0, to = std::min(n, i + half + 1);
        x[i] *= shape[i] * (gp[to] - gp[from]) / static_cast<double>(to - from);
    }
}

// ---- Drums of the music -------------------------------------------------------------------

void addKick(std::vector<double>& out, double at, double gain, Rng& rng) {
    const std::size_t start = framesOf(at);
    const std::size_t length = framesOf(0.32);
    Biquad beater;
    beater.bandpass(3000, 0.9);
    double phase = 0.0;
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
        const double t = timeOf(i);
        const double f = 52.0 + 120.0 * std::exp(-t / 0.025);
        const double body = std::sin(phase) * std::exp(-t / 0.16);
        // The second harmonic (100-340 Hz) and the saturation's odd ones are what a small
        // speaker plays of a kick; the beater's tick says where it lands.
        const double knock = 0.55 * std::sin(2.0 * phase) * std::exp(-t / 0.04);
        const double tick = 0.35 * beater.process(rng.bipolar()) * std::exp(-t / 0.002);
        out[start + i] +=
            gain * rise(t, 0.001) * fall(t, 0.27, 0.05) * (saturate(body + knock, 1.8) + tick);
        phase = std::fmod(phase + kTwoPi * f / kSampleRate, kTwoPi);
    }
}

void addSnare(std::vector<double>& out, double at, double gain, Rng& rng) {
    const std::size_t start = framesOf(at);
    const std::size_t length = framesOf(0.25);
    Biquad rattle, soften;
    rattle.bandpass(2200, 0.8);
    soften.lowpass(8000, 0.7);  // light drums: keep the hiss off the top
    double phase = 0.0;
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
        const double t = timeOf(i);
        const double tone = 0.6 * std::sin(phase) * std::exp(-t / 0.045);
        const double noise =
            1.6 * soften.process(rattle.process(rng.bipolar())) * std::exp(-t / 0.07);
        out[start + i] += gain * rise(t, 0.001) * fall(t, 0.21, 0.04) * (tone + noise);
        phase = std::fmod(phase + kTwoPi * 185.0 / kSampleRate, kTwoPi);
    }
}

void addHat(std::vector<double>& out, double at, double gain, Rng& rng) {
    const std::size_t start = framesOf(at);
    const std::size_t length = framesOf(0.09);
    Biquad hiss;
    hiss.highpass(7500, 0.7);
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
        const double t = timeOf(i);
        out[start + i] += gain * rise(t, 0.0005) * std::exp(-t / 0.018) * fall(t, 0.07, 0.02) *
                          hiss.process(rng.bipolar());
    }
}

// ---- The music's score ----------------------------------------------------------------------

struct Chord {
    int root;                  // bass note
    std::array<int, 3> triad;  // voicing of the stabs
};

constexpr Chord kC{48, {60, 64, 67}};
constexpr Chord kAm{45, {60, 64, 69}};
constexpr Chord kF{41, {60, 65, 69}};
constexpr Chord kG{43, {59, 62, 67}};
constexpr Chord kDm{50, {62, 65, 69}};

// One chord per bar; the last bar's G leads back into the first bar's C.
constexpr std::array<Chord, kBgmBars> kChords = {kC, kAm, kF, kG, kC, kAm, kDm, kG, kF, kG, kC, kG};

struct Note {
    double beat;    // from the start of the loop
    double length;  // in beats
    int midi;
};

// The tune, bar by bar (beat = 4 * bar + beat in bar).
// clang-format off
constexpr Note kMelody[] = {
    // 1: C
    {0, 1, 79}, {1, 0.5, 76}, {1.5, 0.5, 79}, {2, 1.5, 84}, {3.5, 0.5, 83},
    // 2: Am
    {4, 1.5, 81}, {5.5, 0.5, 79}, {6, 1, 76}, {7, 1, 72},
    // 3: F
    {8, 0.5, 77}, {8.5, 0.5, 79}, {9, 1, 81}, {10, 1, 84}, {11, 1, 81},
    // 4: G
    {12, 1.5, 79}, {13.5, 0.5, 77}, {14, 0.5, 76}, {14.5, 0.5, 74}, {15, 1, 71},
    // 5: C
    {16, 0.5, 72}, {16.5, 0.5, 76}, {17, 1, 79}, {18, 1, 84}, {19, 1, 88},
    // 6: Am
    {20, 1, 88}, {21, 1, 84}, {22, 1.5, 81}, {23.5, 0.5, 79},
    // 7: Dm
    {24, 1, 77}, {25, 0.5, 81}, {25.5, 1, 86}, {26.5, 0.5, 84}, {27, 1, 81},
    // 8: G
    {28, 1, 83}, {29, 1, 79}, {30, 1, 74}, {31, 1, 79},
    // 9: F
    {32, 0.5, 81}, {32.5, 0.5, 81}, {33, 1, 84}, {34, 0.5, 81}, {34.5, 0.5, 77}, {35, 1, 81},
    // 10: G
    {36, 0.5, 83}, {36.5, 0.5, 83}, {37, 1, 86}, {38, 0.5, 83}, {38.5, 0.5, 79}, {39, 1, 83},
    // 11: C
    {40, 1.5, 84}, {41.5, 0.5, 79}, {42, 1, 76}, {43, 1, 79},
    // 12: G, turning back to the top
    {44, 1, 77}, {45, 0.5, 76}, {45.5, 0.5, 74}, {46, 1, 71}, {47, 1, 74},
};

// Bass figure of one bar: beat in bar, length in beats, interval above the root.
constexpr Note kBassFigure[] = {
    {0, 0.9, 0}, {1.5, 0.4, 0}, {2, 0.9, 7}, {3, 0.4, 12}, {3.5, 0.4, 7},
};
// clang-format on

void pan(double x, double position, double& left, double& right) {
    const double angle = (position + 1.0) * kPi / 4.0;
    left += x * std::cos(angle);
    right += x * std::sin(angle);
}

}  // namespace

std::span<const Recipe> recipes() {
    static constexpr std::array<Recipe, 4> kRecipes = {{
        {"ClickSE", makeClickSE},
        {"Jin", makeJin},
        {"Scream", makeScream},
        {"Bgm", makeBgm},
    }};
    return kRecipes;
}

Audio makeClickSE() {
    constexpr double kLength = 0.060;
    Audio audio = Audio::silent(1, framesOf(kLength));
    std::vector<double>& out = audio.channels[0];
    Rng rng(0xC11C);
    // The crisp part lives in 2-5 kHz: a snap of band-passed noise and two short high
    // partials, over a small body at 1.2 kHz so it is not thin.
    Biquad snap, air;
    snap.bandpass(3400, 1.4);
    air.bandpass(5200, 1.8);
    double high = 0.0, top = 0.0, body = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = timeOf(i);
        // A slight pitch drop in the first milliseconds makes it sound pressed.
        const double drop = 0.92 + 0.08 * std::exp(-t / 0.004);
        const double tone = 0.8 * std::sin(high) * std::exp(-t / 0.006) +
                            0.45 * std::sin(top) * std::exp(-t / 0.003) +
                            0.55 * std::sin(body) * std::exp(-t / 0.010);
        const double noise = rng.bipolar();
        const double crack =
            (1.6 * snap.process(noise) + 0.9 * air.process(noise)) * std::exp(-t / 0.0018);
        out[i] = rise(t, 0.0004) * (tone + crack) * fall(t, 0.03, 0.02);
        high = std::fmod(high + kTwoPi * 2750.0 * drop / kSampleRate, kTwoPi);
        top = std::fmod(top + kTwoPi * 4300.0 * drop / kSampleRate, kTwoPi);
        body = std::fmod(body + kTwoPi * 1200.0 * drop / kSampleRate, kTwoPi);
    }
    finish(audio, Ends::Silent, Measure::LoudestMomentary, kClickMomentaryLufs);
    return audio;
}

Audio makeJin() {
    constexpr double kLength = 1.5;
    constexpr double kRelease = 0.35;
    std::vector<double> dry(framesOf(kLength), 0.0);

    Voice pluck{.shape = {0.004, 0.30, kLength, 0.1},
                .warmIndex = 1.2,
                .warmFloor = 0.2,
                .warmDecay = 0.12,
                .bellRatio = 3.0,
                .bellIndex = 0.5,
                .bellDecay = 0.05};
    Voice chime = pluck;
    chime.shape.decay = 0.55;
    chime.warmDecay = 0.2;
    Voice sparkle{.shape = {0.002, 0.12, kLength, 0.1},
                  .warmIndex = 0.6,
                  .warmFloor = 0.0,
                  .warmDecay = 0.05,
                  .bellRatio = 2.0,
                  .bellIndex = 0.6,
                  .bellDecay = 0.04};

    // Rising C major arpeggio...
    constexpr std::array<int, 4> kArpeggio = {72, 76, 79, 84};
    for (std::size_t i = 0; i < kArpeggio.size(); ++i)
        addNote(dry, 0.085 * static_cast<double>(i), noteHz(kArpeggio[i]), 0.5, pluck);
    // ...into a full chord...
    constexpr std::array<int, 5> kChord = {72, 79, 84, 88, 91};
    for (int midi : kChord) addNote(dry, 0.36, noteHz(midi), 0.26, chime);
    // ...with sparkles twinkling above it.
    constexpr std::array<int, 4> kSparkles = {91, 96, 100, 103};
    for (std::size_t i = 0; i < kSparkles.size(); ++i)
        addNote(dry, 0.40 + 0.06 * static_cast<double>(i), noteHz(kSparkles[i]), 0.12, sparkle);

    Audio audio = Audio::silent(1, dry.size());
    std::vector<double>& out = audio.channels[0];
    Room room(0.78, 0.35);
    for (std::size_t i = 0; i < dry.size(); ++i) {
        const auto [l, r] = room.process(dry[i]);
        out[i] = (dry[i] + 0.25 * (l + r)) * fall(timeOf(i), kLength - kRelease, kRelease);
    }
    finish(audio, Ends::Silent, Measure::LoudestMomentary, kJinMomentaryLufs);
    return audio;
}

Audio makeScream() {
    constexpr double kLength = 1.0;
    struct Vowel {
        double f1, f2, f3;
    };
    constexpr Vowel kU{330, 800, 2300};   // the "w"
    constexpr Vowel kA{880, 1300, 2700};  // "aaa"
    constexpr Vowel kO{620, 1000, 2500};  // the fading "ah"
    constexpr std::array<double, 3> kBandwidth = {90, 110, 160};
    constexpr std::array<double, 3> kGain = {1.0, 0.7, 0.35};

    Audio audio = Audio::silent(1, framesOf(kLength));
    std::vector<double>& out = audio.channels[0];
    std::vector<double> shape(out.size());
    Rng rng(0x5C4EA4);
    Saw saw;
    std::array<Biquad, 3> formants;
    Biquad soften;
    soften.lowpass(5000, 0.7);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = timeOf(i);
        // Pitch: a quick swoop up, then a long comic fall.
        double hz = t < 0.09 ? 480.0 + 280.0 * smoothstep(t / 0.09)
                             : 760.0 * std::pow(250.0 / 760.0, std::pow((t - 0.09) / 0.91, 1.4));
        hz *= 1.0 + 0.045 * smoothstep((t - 0.1) / 0.3) * std::sin(kTwoPi * 6.2 * t);

        const double open = smoothstep((t - 0.04) / 0.12);
        const double close = smoothstep((t - 0.6) / 0.4);
        const std::array<double, 3> target = {
            (kU.f1 + (kA.f1 - kU.f1) * open) * (1 - close) + kO.f1 * close,
            (kU.f2 + (kA.f2 - kU.f2) * open) * (1 - close) + kO.f2 * close,
            (kU.f3 + (kA.f3 - kU.f3) * open) * (1 - close) + kO.f3 * close,
        };
        const double source = saw.next(hz) + 0.08 * rng.bipolar();
        double voiced = 0.0;
        for (std::size_t k = 0; k < formants.size(); ++k) {
            formants[k].bandpass(target[k], target[k] / kBandwidth[k]);
            voiced += kGain[k] * formants[k].process(source);
        }
        out[i] = soften.process(voiced);
        shape[i] =
            rise(t, 0.03) * (0.85 + 0.15 * smoothstep(t / 0.15)) * fall(t, 0.7, kLength - 0.7);
    }
    // The glide makes its own lumps (a harmonic crossing a formant swells, one falling
    // between two dips): ride the gain so the level follows `shape` and nothing else.
    evenOut(out, shape, 0.025);
    finish(audio, Ends::Silent, Measure::LoudestMomentary, kScreamMomentaryLufs);
    return audio;
}

Audio makeBgm() {
    constexpr double kBeat = 60.0 / kBgmBpm;
    // Notes of the last bar ring on past the loop; the room needs a little longer still.
    const std::size_t tail = framesOf(3.0);
    const std::size_t total = kBgmLoopFrames + tail;

    std::vector<double> kick(total), snare(total), hats(total), bass(total), stabs(total),
        lead(total);
    Rng rng(0xB63);

    const Voice bassVoice{
        .shape = {0.004, 0.4, 0, 0.04}, .warmIndex = 2.4, .warmFloor = 1.3, .warmDecay = 0.06};
    const Voice stabVoice{.shape = {0.003, 0.18, 0.12, 0.05},
                          .warmIndex = 0.9,
                          .warmFloor = 0.3,
                          .warmDecay = 0.08,
                          .bellRatio = 4.0,
                          .bellIndex = 0.3,
                          .bellDecay = 0.03};
    const Voice leadVoice{.shape = {0.01, 1.2, 0, 0.06},
                          .warmIndex = 1.8,
                          .warmFloor = 0.8,
                          .warmDecay = 0.1,
                          .bellRatio = 2.0,
                          .bellIndex = 0.15,
                          .bellDecay = 0.3,
                          .vibratoHz = 5.5,
                          .vibratoDepth = 0.003,
                          .vibratoDelay = 0.2};

    // Bar 9 drops the drums to a kick on 1 and soft hats under the tune, bar 10 builds back
    // (kicks on 1 and 3, a snare roll growing into bar 11); bars 4 and 8 end with a small fill.
    constexpr int kDropBar = 8;
    constexpr int kBuildBar = 9;
    for (int bar = 0; bar < kBgmBars; ++bar) {
        const double barStart = bar * 4 * kBeat;
        const Chord& chord = kChords[static_cast<std::size_t>(bar)];
        const bool drop = bar == kDropBar;
        const bool build = bar == kBuildBar;
        // Bars 1-4 are the lighter first half: softer hats and stabs, the tune on its own.
        const double light = bar < 4 ? 0.7 : 1.0;
        for (int beat = 0; beat < 4; ++beat) {
            const double at = barStart + beat * kBeat;
            if (beat % 2 == 0 && (!drop || beat == 0)) addKick(kick, at, build ? 0.55 : 0.7, rng);
            if (beat % 2 == 1 && !drop && !build) addSnare(snare, at, 0.45 * light, rng);
            if (!drop) addHat(hats, at, 0.09 * light, rng);
            addHat(hats, at + kBeat / 2, drop ? 0.06 : 0.14 * light, rng);
            // Off-beat chord stabs keep it bouncing.
            for (int midi : chord.triad)
                addNote(stabs, at + kBeat / 2, noteHz(midi),
                        drop    ? 0.06
                        : build ? 0.11
                                : 0.15 * light,
                        stabVoice);
        }
        if (bar % 2 == 1 && bar >= 4 && !drop && !build)
            addKick(kick, barStart + 2.5 * kBeat, 0.5, rng);
        if (bar == 3 || bar == 7) {
            addSnare(snare, barStart + 3.5 * kBeat, 0.3, rng);
            if (bar == 7) addSnare(snare, barStart + 3.75 * kBeat, 0.36, rng);
        }
        if (bar == kBuildBar) {
            // Eighths from beat 2, then sixteenths, growing into bar 11.
            for (int k = 0; k < 4; ++k)
                addSnare(snare, barStart + (1.5 + 0.5 * k) * kBeat, 0.12 + 0.04 * k, rng);
            for (int k = 0; k < 4; ++k)
                addSnare(snare, barStart + (3.5 + 0.125 * k) * kBeat, 0.25 + 0.05 * k, rng);
        }
        if (bar == kBgmBars - 1) {
            // A little snare run into the top of the loop.
            for (int k = 1; k <= 3; ++k)
                addSnare(snare, barStart + (3.0 + 0.25 * k) * kBeat, 0.2 + 0.06 * k, rng);
        }
        if (drop) {
            // Long notes under the drop: the root, then its octave.
            for (int half = 0; half < 2; ++half) {
                Voice v = bassVoice;
                v.shape.hold = 1.8 * kBeat;
                addNote(bass, barStart + 2 * half * kBeat, noteHz(chord.root + 12 * half), 0.45, v);
            }
            continue;
        }
        for (const Note& n : kBassFigure) {
            Voice v = bassVoice;
            v.shape.hold = n.length * kBeat * 0.9;
            addNote(bass, barStart + n.beat * kBeat, noteHz(chord.root + n.midi), 0.45, v);
        }
    }
    for (const Note& n : kMelody) {
        Voice v = leadVoice;
        v.shape.hold = n.length * kBeat * 0.92;
        // Softer in the drop, so the drop is heard as one.
        const bool inDrop = static_cast<int>(n.beat / 4) == kDropBar;
        addNote(lead, n.beat * kBeat, noteHz(n.midi), inDrop ? 0.22 : 0.32, v);
    }

    // Mix: drums and bass in the middle, chords a little left, the tune a little right, all
    // but the low end sent into a small room. The bass is saturated gently: its harmonics
    // (200-600 Hz) carry it on a phone's speaker.
    Audio audio = Audio::silent(2, total);
    std::vector<double>& left = audio.channels[0];
    std::vector<double>& right = audio.channels[1];
    Room room(0.80, 0.3);
    for (std::size_t i = 0; i < total; ++i) {
        double l = 0.0, r = 0.0;
        pan(kick[i] + snare[i] + saturate(bass[i], 2.6), 0.0, l, r);
        pan(hats[i], 0.3, l, r);
        pan(stabs[i], -0.3, l, r);
        pan(lead[i], 0.15, l, r);
        const auto [wl, wr] =
            room.process(0.35 * lead[i] + 0.4 * stabs[i] + 0.2 * snare[i] + 0.1 * hats[i]);
        left[i] = l + 0.3 * wl;
        right[i] = r + 0.3 * wr;
    }

    // What rings on past the last bar sounds again over the first: a seamless loop.
    wrapTail(audio, kBgmLoopFrames);
    finish(audio, Ends::Loop, Measure::Integrated, kBgmLufs);
    return audio;
}

}  // namespace synth
