// SPDX-License-Identifier: MIT
// The game's four sounds, each made from scratch by a recipe.
#pragma once

#include <cstddef>
#include <span>

#include "dsp.hpp"

namespace synth {

/// Loudness targets (BS.1770, each sound as it plays on a stereo output; docs/sounds.md says
/// where they come from). The game plays everything at a master volume of 0.4, -7.96 dB.
/// The music: integrated loudness of the loop, -18 LUFS after the master volume.
inline constexpr double kBgmLufs = -10.0;
/// The jingle: its loudest 400 ms about as loud as the music's loudest 400 ms.
inline constexpr double kJinMomentaryLufs = -8.3;
/// The scream: its loudest 400 ms 3 LU under the jingle's.
inline constexpr double kScreamMomentaryLufs = kJinMomentaryLufs - 3.0;
/// The click, heard as one 400 ms window: 12 LU under the music.
inline constexpr double kClickMomentaryLufs = kBgmLufs - 12.0;
/// No sound's true peak above this, in dBTP: headroom for the phones' own codecs and
/// resampling.
inline constexpr double kTruePeakDbtp = -1.5;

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
