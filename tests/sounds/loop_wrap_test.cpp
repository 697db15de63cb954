// SPDX-License-Identifier: MIT
// The music's seam: a loop made by wrapping its tail must sound exactly like any later pass of
// the same bars played over and over, reverb tail and all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp.hpp"

namespace {

using synth::Audio;

// Renders decaying 880 Hz blips at `starts` (frames) through a room, as the music does.
Audio renderBlips(const std::vector<std::size_t>& starts, std::size_t frames) {
    std::vector<double> dry(frames, 0.0);
    const std::size_t blip = synth::framesOf(0.8);
    for (std::size_t s : starts) {
        for (std::size_t i = 0; i < blip && s + i < frames; ++i) {
            const double t = static_cast<double>(i) / synth::kSampleRate;
            dry[s + i] += std::sin(2 * synth::kPi * 880 * t) * std::exp(-t / 0.15);
        }
    }
    Audio out = Audio::silent(2, frames);
    synth::Room room(0.8, 0.3);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto [l, r] = room.process(dry[i]);
        out.channels[0][i] = dry[i] + l;
        out.channels[1][i] = dry[i] + r;
    }
    return out;
}

struct WrapCase {
    double loopSeconds;
    double tailSeconds;  // longer than the loop: the tail wraps more than once
};

class LoopWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(LoopWrap, LoopPlaysLikeALaterPassOfTheRepeatedBars) {
    const std::size_t loop = synth::framesOf(GetParam().loopSeconds);
    const std::size_t tail = synth::framesOf(GetParam().tailSeconds);
    // One blip early in the loop, one so late that it rings across the seam.
    const std::vector<std::size_t> bars = {loop / 10, loop - loop / 20};

    Audio once = renderBlips(bars, loop + tail);
    synth::wrapTail(once, loop);
    ASSERT_EQ(once.frames(), loop);

    // The same bars played `passes` times; a pass later than the tail is in steady state.
    const std::size_t passes = tail / loop + 3;
    std::vector<std::size_t> repeated;
    for (std::size_t p = 0; p < passes; ++p)
        for (std::size_t s : bars) repeated.push_back(p * loop + s);
    const Audio steady = renderBlips(repeated, passes * loop);
    const std::size_t from = (passes - 1) * loop;

    for (std::size_t c = 0; c < 2; ++c) {
        double worst = 0.0;
        for (std::size_t i = 0; i < loop; ++i)
            worst = std::max(worst, std::abs(once.channels[c][i] - steady.channels[c][from + i]));
        EXPECT_LT(worst, 1e-6) << "channel " << c;
    }
}

// Long enough tails for the room to die away: one shorter than the loop (like the music), one
// that wraps several times.
INSTANTIATE_TEST_SUITE_P(Tails, LoopWrap, ::testing::Values(WrapCase{4.0, 3.0}, WrapCase{0.5, 3.0}),
                         [](const auto& info) {
                             return info.param.tailSeconds < info.param.loopSeconds
                                        ? std::string("TailShorterThanLoop")
                                        : std::string("TailWrapsSeveralTimes");
                         });

}  // namespace
