// SPDX-License-Identifier: MIT
// The synthesiser's meter against signals whose loudness and true peak are known (EBU Tech
// 3341's 1 kHz tones, BS.1770's gating), and its limiter: no sample past the ceiling, a loop's
// seam kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp.hpp"
#include "loudness.hpp"

namespace {

using synth::Audio;
using synth::Ends;

// A sine of `hz` at `dbfs` (its peak) on `channels` channels, `seconds` long.
Audio tone(double hz, double dbfs, double seconds, int channels = 2, double phase = 0.0) {
    Audio a = Audio::silent(channels, synth::framesOf(seconds));
    const double level = std::pow(10.0, dbfs / 20.0);
    for (auto& ch : a.channels)
        for (std::size_t i = 0; i < ch.size(); ++i)
            ch[i] =
                level *
                std::sin(2 * synth::kPi * hz * static_cast<double>(i) / synth::kSampleRate + phase);
    return a;
}

Audio joined(Audio a, const Audio& b) {
    for (std::size_t c = 0; c < a.channels.size(); ++c)
        a.channels[c].insert(a.channels[c].end(), b.channels[c].begin(), b.channels[c].end());
    return a;
}

TEST(Meter, ReadsEbuReferenceTonesAndCountsAMonoSoundOnBothSides) {
    // Tech 3341: a stereo 1 kHz sine at -23 dBFS is -23 LUFS (momentary too), +-0.1.
    EXPECT_NEAR(synth::integratedLufs(tone(1000, -23, 20), Ends::Silent), -23.0, 0.1);
    EXPECT_NEAR(synth::maxMomentaryLufs(tone(1000, -23, 20), Ends::Silent), -23.0, 0.1);
    EXPECT_NEAR(synth::integratedLufs(tone(1000, -23, 20, 1), Ends::Silent), -23.0, 0.1);
    // Tech 3341 case 3: -36 dBFS for 10 s, -23 for 60 s, -36 again: -23 (the relative gate).
    const Audio gated =
        joined(joined(tone(1000, -36, 10), tone(1000, -23, 60)), tone(1000, -36, 10));
    EXPECT_NEAR(synth::integratedLufs(gated, Ends::Silent), -23.0, 0.1);
    // A 20 Hz tone is mostly filtered out by the K-weighting; silence reads -inf.
    EXPECT_LT(synth::integratedLufs(tone(20, -23, 5), Ends::Silent), -30.0);
    EXPECT_EQ(synth::integratedLufs(Audio::silent(2, 44100), Ends::Silent), -INFINITY);
}

// EBU Tech 3342's tone cases: a stereo 1 kHz sine 20 s at each level in turn reads as the
// spread of the levels (+-1 LU); in the last, the -50 dBFS parts fall under the relative gate.
struct RangeCase {
    std::vector<double> levels;
    double range;
};

class MeterRange : public testing::TestWithParam<RangeCase> {};

TEST_P(MeterRange, ReadsEbuReferenceSignals) {
    const RangeCase& c = GetParam();
    Audio a = tone(1000, c.levels.front(), 20);
    for (std::size_t i = 1; i < c.levels.size(); ++i) a = joined(a, tone(1000, c.levels[i], 20));
    EXPECT_NEAR(synth::loudnessRange(a, Ends::Silent), c.range, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Tech3342, MeterRange,
                         testing::Values(RangeCase{{-20, -30}, 10}, RangeCase{{-20, -15}, 5},
                                         RangeCase{{-40, -20}, 20},
                                         RangeCase{{-50, -35, -20, -35, -50}, 15}));

TEST(Meter, ReadsAnEvenLoopAsNoRangeAcrossItsSeam) {
    // 441 Hz is 100 frames a period: a 5 s loop of it is even all round, the seam included.
    EXPECT_NEAR(synth::loudnessRange(tone(441, -20, 5), Ends::Loop), 0.0, 0.05);
    EXPECT_EQ(synth::loudnessRange(Audio::silent(2, 44100), Ends::Silent), 0.0);
}

TEST(Meter, FindsThePeakBetweenTheSamples) {
    // A quarter of the sample rate at 45 degrees: every sample is at 0.707 of the peak.
    const Audio a = tone(synth::kSampleRate / 4.0, -6.0, 1.0, 1, synth::kPi / 4);
    double samplePeak = 0;
    for (double v : a.channels[0]) samplePeak = std::max(samplePeak, std::abs(v));
    EXPECT_NEAR(20 * std::log10(samplePeak), -9.0, 0.05);
    EXPECT_NEAR(synth::truePeakDb(a, Ends::Loop), -6.0, 0.3);
}

TEST(Limiter, KeepsEverySampleUnderTheCeilingAndALoopSeamless) {
    // A loop of a tone with loud clicks, one right at the seam.
    Audio a = tone(441, -12, 1.0);
    for (std::size_t at : {std::size_t{0}, std::size_t{20000}, a.frames() - 1})
        for (auto& ch : a.channels) ch[at] = 0.95;
    const Audio before = a;
    synth::limitPeaks(a, 0.5, Ends::Loop);
    for (const auto& ch : a.channels)
        for (double v : ch) ASSERT_LE(std::abs(v), 0.5 + 1e-12);
    // Away from the clicks it is untouched; across the seam the gain is continuous.
    EXPECT_DOUBLE_EQ(a.channels[0][10000], before.channels[0][10000]);
    const auto& l = a.channels[0];
    const double gainEnd = l[l.size() - 2] / before.channels[0][l.size() - 2];
    const double gainStart = l[1] / before.channels[0][1];
    EXPECT_NEAR(gainEnd, gainStart, 0.05);
    EXPECT_LT(gainStart, 0.9) << "the click at the seam was not limited from both sides";
}

}  // namespace
