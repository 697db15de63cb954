// SPDX-License-Identifier: MIT
// Loudness as ITU-R BS.1770-4 measures it (K-weighting, 400 ms blocks, gating) and true peak
// (4x oversampling), for the sounds as the game plays them: on a stereo output, where a mono
// sound comes out of both sides and so counts on both channels.
#pragma once

#include "dsp.hpp"

namespace synth {

/// Gated integrated loudness in LUFS (-inf for silence). `Ends::Loop` measures the sound as
/// it plays over and over (the filters are warmed up on a first pass).
double integratedLufs(const Audio& audio, Ends ends);

/// Loudness of the loudest 400 ms window (EBU's momentary loudness), sliding in 10 ms steps,
/// in LUFS. A one-shot is taken with silence around it, so a sound shorter than 400 ms is
/// measured as it sounds on its own.
double maxMomentaryLufs(const Audio& audio, Ends ends);

/// Loudness range in LU as EBU Tech 3342 has it: the spread between the 10th and 95th
/// percentiles of the 3 s short-term loudness (every 100 ms), gated at -70 LUFS and 20 LU
/// under their mean. A loop's windows run on across its seam.
double loudnessRange(const Audio& audio, Ends ends);

/// Largest absolute value of the signal between samples as well as at them (4x oversampled),
/// in dB relative to full scale (dBTP).
double truePeakDb(const Audio& audio, Ends ends);

/// A stand-in for a phone's small speaker: a 12 dB/octave high-pass at 400 Hz, under which
/// such a speaker plays next to nothing. A loop is filtered as it plays over and over.
Audio throughPhoneSpeaker(const Audio& audio, Ends ends);

}  // namespace synth
