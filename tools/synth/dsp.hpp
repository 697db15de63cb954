// SPDX-License-Identifier: MIT
// Building blocks of the sound synthesiser: buffers, oscillators, filters, a small room and
// the mastering steps. Everything is deterministic: noise comes from a seeded generator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace synth {

/// Sample rate of every sound the game ships, in frames per second.
inline constexpr int kSampleRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

/// A rendered sound: one buffer per channel, samples nominally in [-1, 1].
struct Audio {
    std::vector<std::vector<double>> channels;

    /// `channelCount` silent channels of `frames` samples each.
    static Audio silent(int channelCount, std::size_t frames);
    std::size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
};

/// Seeded pseudo-random source (SplitMix64): the same seed gives the same noise on every run.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    /// Uniform in [-1, 1).
    double bipolar();

private:
    std::uint64_t state_;
};

/// Frequency of a MIDI note number (69 is A4, 440 Hz); fractions bend the pitch.
double noteHz(double midi);

/// Nearest whole number of frames for a time in seconds.
std::size_t framesOf(double seconds);

/// Raised-cosine rise from 0 at t = 0 to 1 at t = length (1 for a zero length).
double rise(double t, double length);

/// Raised-cosine fall from 1 at t = start to 0 at t = start + length.
double fall(double t, double start, double length);

/// Smooth 0..1 step of x in [0, 1] (clamped outside).
double smoothstep(double x);

/// Second-order filter after the RBJ cookbook. The coefficients may be changed between any two
/// samples, which is how the formants of the scream glide.
class Biquad {
public:
    void lowpass(double hz, double q);
    void highpass(double hz, double q);
    /// Band-pass with 0 dB gain at the centre.
    void bandpass(double hz, double q);
    double process(double x);

private:
    void set(double b0, double b1, double b2, double a0, double a1, double a2);
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

/// Band-limited sawtooth (PolyBLEP) whose frequency may change every sample.
class Saw {
public:
    /// Next sample in [-1, 1] at `hz`.
    double next(double hz);

private:
    double phase_ = 0;
};

/// A small stereo room: damped parallel combs into series all-passes, with slightly different
/// delays left and right so the tail is wide. Feed it a mono send, add its output to the mix.
class Room {
public:
    /// `feedback` sets the length of the tail (0.7 short .. 0.88 long), `damping` dulls it.
    Room(double feedback, double damping);
    /// Wet left and right for one input sample.
    std::pair<double, double> process(double x);

private:
    struct Comb {
        std::vector<double> line;
        std::size_t pos = 0;
        double store = 0;
    };
    struct AllPass {
        std::vector<double> line;
        std::size_t pos = 0;
    };
    struct Side {
        std::array<Comb, 4> combs;
        std::array<AllPass, 2> allPasses;
    };
    double side(Side& s, double x);

    double feedback_;
    double damping_;
    std::array<Side, 2> sides_;
};

/// How a sound meets what is around it, for taking out its DC offset.
enum class Ends {
    Silent,  ///< one-shot: starts and ends at silence, which must stay silent
    Loop,    ///< loop: the last sample flows into the first
};

/// Makes a seamless loop of `loopFrames` frames out of a render that rings on past the loop's
/// end: everything from `loopFrames` on is added onto the start, where it sounds when the loop
/// plays again (a tail longer than the loop wraps more than once), then the render is cut to
/// the loop. Every effect applied before this must be time-invariant (filters, rooms).
void wrapTail(Audio& audio, std::size_t loopFrames);

/// Takes out the mean of each channel. A one-shot keeps its silent ends (the correction is
/// shaped by a Hann window); a loop is shifted as a whole, which keeps its seam.
void removeDc(Audio& audio, Ends ends);

/// A look-ahead peak limiter: a gain that never lets a sample pass `ceiling` (linear), reached
/// and left smoothly over about 2 ms on either side of each peak. A loop is limited as a
/// circle, so its seam is kept; a one-shot's ends stay as they are.
void limitPeaks(Audio& audio, double ceiling, Ends ends);

/// Gentle saturation: about x for small x, bending towards +-1/drive; adds the odd harmonics
/// that let a low note be heard on a small speaker.
double saturate(double x, double drive);

/// Scales every channel by `db` decibels.
void gainDb(Audio& audio, double db);

}  // namespace synth
