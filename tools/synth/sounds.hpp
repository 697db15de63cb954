// SPDX-License-Identifier: MIT
// The game's four sounds, each made from scratch by a recipe.
#pragma once

#include <cstddef>
#include <span>

#include "dsp.hpp"

namespace synth {

/// Peak level every sound is normalised to, in dB below full scale.
inline constexpr double kPeakDbfs = -1.0;

/// The music: 12 bars of 4/4 at 120 bpm, so one loop is exactly 24 s.
inline constexpr int kBgmBars = 12;
inline constexpr int kBgmBpm = 120;
inline constexpr std::size_t kBgmLoopFrames =
    static_cast<std::size_t>(kBgmBars) * 4 * 60 * kSampleRate / kBgmBpm;

/// A sound by its asset name and the function that renders it.
struct Recipe {
    const char* name;
    Audio (*make)();
};

/// The four sounds: ClickSE, Jin, Scream, Bgm.
std::span<const Recipe> recipes();

/// Button click: a soft-attack wooden tick of 60 ms whose pitch drops a little. Mono.
Audio makeClickSE();
/// Clear jingle: a rising major arpeggio into a sparkling bell chord, 1.5 s. Mono.
Audio makeJin();
/// Failure: a cartoon "waaah", a formant-filtered sawtooth falling in pitch with vibrato, 1 s.
/// Mono.
Audio makeScream();
/// Music: a cheerful loop of kBgmLoopFrames frames whose last frame flows into its first. Stereo.
Audio makeBgm();

}  // namespace synth
