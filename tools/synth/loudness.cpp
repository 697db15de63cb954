// SPDX-License-Identifier: MIT
#include "loudness.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace synth {

namespace {

constexpr std::size_t kBlock = kSampleRate * 4 / 10;  // 400 ms
constexpr std::size_t kHop = kSampleRate / 10;        // 75 % overlap
constexpr std::size_t kMomentaryHop = kSampleRate / 100;
constexpr std::size_t kShortTerm = kSampleRate * 3;

// The K-weighting of BS.1770: a high shelf (+4 dB above about 1.5 kHz, the head) and a
// high-pass (about 38 Hz), designed for any sample rate from the analogue prototypes.
struct KWeighting {
    KWeighting() {
        double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
        double k = std::tan(kPi * f0 / kSampleRate);
        const double vh = std::pow(10.0, gain / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        double a0 = 1.0 + k / q + k * k;
        shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
                 (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                 (1.0 - k / q + k * k) / a0};
        f0 = 38.13547087602444;
        q = 0.5003270373238773;
        k = std::tan(kPi * f0 / kSampleRate);
        a0 = 1.0 + k / q + k * k;
        highPass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    // b0 b1 b2 a1 a2
    std::array<double, 5> shelf, highPass;
};

struct Stage {
    const std::array<double, 5>& c;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double process(double x) {
        const double y = c[0] * x + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The K-weighted power of each frame, summed over the channels as they are played (a mono
// sound counts twice: it sounds on both sides). A loop is the second of two passes, so the
// filters start warm; `pad` frames of silence go on either side of a one-shot.
std::vector<double> weightedPower(const Audio& audio, Ends ends, std::size_t pad) {
    static const KWeighting kw;
    const std::size_t n = audio.frames();
    if (ends == Ends::Loop) pad = 0;
    const std::size_t warm = ends == Ends::Loop ? n : 0;
    std::vector<double> power(n + 2 * pad, 0.0);
    const double weight = audio.channels.size() == 1 ? 2.0 : 1.0;
    for (const std::vector<double>& ch : audio.channels) {
        Stage shelf{kw.shelf}, highPass{kw.highPass};
        for (std::size_t i = 0; i < warm + n + 2 * pad; ++i) {
            double x = 0.0;
            if (i >= warm && i - warm >= pad && i - warm - pad < n) x = ch[i - warm - pad];
            if (i < warm) x = ch[i];
            const double y = highPass.process(shelf.process(x));
            if (i >= warm) power[i - warm] += weight * y * y;
        }
    }
    return power;
}

double lufsOf(double meanPower) {
    return meanPower > 0 ? -0.691 + 10.0 * std::log10(meanPower)
                         : -std::numeric_limits<double>::infinity();
}

// Mean power of every window of `length` frames, `hop` apart (one window, zero-padded, when the
// power is shorter than that).
std::vector<double> windows(const std::vector<double>& power, std::size_t length, std::size_t hop) {
    std::vector<double> prefix(power.size() + 1, 0.0);
    for (std::size_t i = 0; i < power.size(); ++i) prefix[i + 1] = prefix[i] + power[i];
    if (power.size() < length) return {prefix.back() / static_cast<double>(length)};
    std::vector<double> out;
    for (std::size_t at = 0; at + length <= power.size(); at += hop)
        out.push_back((prefix[at + length] - prefix[at]) / static_cast<double>(length));
    return out;
}

// Interpolation filter of the true-peak meter: a Hann-windowed sinc, 16 taps for each of the
// three in-between phases.
constexpr std::size_t kTaps = 16;
constexpr std::size_t kPhases = 4;

std::array<std::array<double, kTaps>, kPhases> interpolator() {
    std::array<std::array<double, kTaps>, kPhases> h{};
    for (std::size_t p = 1; p < kPhases; ++p) {
        for (std::size_t k = 0; k < kTaps; ++k) {
            const double t =
                (static_cast<double>(k) - kTaps / 2 + 1) - static_cast<double>(p) / kPhases;
            const double sinc = std::sin(kPi * t) / (kPi * t);
            const double w = 0.5 + 0.5 * std::cos(kPi * t / (kTaps / 2));
            h[p][k] = sinc * w;
        }
    }
    return h;
}

}  // namespace

double integratedLufs(const Audio& audio, Ends ends) {
    const std::vector<double> blocks = windows(weightedPower(audio, ends, 0), kBlock, kHop);
    // Absolute gate at -70 LUFS, then a relative gate 10 LU under the loudness of what passed.
    auto gatedMean = [&](double gate) {
        double sum = 0.0;
        std::size_t count = 0;
        for (double b : blocks) {
            if (lufsOf(b) > gate) {
                sum += b;
                ++count;
            }
        }
        return count ? sum / static_cast<double>(count) : 0.0;
    };
    const double relative = lufsOf(gatedMean(-70.0)) - 10.0;
    return lufsOf(gatedMean(std::max(relative, -70.0)));
}

double maxMomentaryLufs(const Audio& audio, Ends ends) {
    const std::vector<double> blocks =
        windows(weightedPower(audio, ends, kBlock), kBlock, kMomentaryHop);
    return lufsOf(blocks.empty() ? 0.0 : *std::max_element(blocks.begin(), blocks.end()));
}

double loudnessRange(const Audio& audio, Ends ends) {
    std::vector<double> power = weightedPower(audio, ends, 0);
    if (ends == Ends::Loop && !power.empty()) {
        // Every window starts inside the loop; those near its end take in its start.
        const std::size_t n = power.size();
        for (std::size_t i = 0; i + 1 < kShortTerm; ++i) power.push_back(power[i % n]);
    }
    std::vector<double> levels;
    for (double b : windows(power, kShortTerm, kHop))
        if (lufsOf(b) > -70.0) levels.push_back(b);
    if (levels.empty()) return 0.0;
    double mean = 0.0;
    for (double b : levels) mean += b;
    const double gate = lufsOf(mean / static_cast<double>(levels.size())) - 20.0;
    std::erase_if(levels, [&](double b) { return lufsOf(b) <= gate; });
    std::sort(levels.begin(), levels.end());
    auto at = [&](double q) {
        const auto i =
            static_cast<std::size_t>(std::lround(q * static_cast<double>(levels.size() - 1)));
        return lufsOf(levels[i]);
    };
    return at(0.95) - at(0.10);
}

Audio throughPhoneSpeaker(const Audio& audio, Ends ends) {
    Audio out = audio;
    for (std::vector<double>& ch : out.channels) {
        Biquad speaker;
        speaker.highpass(400.0, std::sqrt(0.5));
        if (ends == Ends::Loop)
            for (double v : ch) speaker.process(v);
        for (double& v : ch) v = speaker.process(v);
    }
    return out;
}

double truePeakDb(const Audio& audio, Ends ends) {
    static const auto h = interpolator();
    double peak = 0.0;
    for (const std::vector<double>& ch : audio.channels) {
        // The channel with kTaps frames either side: what comes before and after it (the
        // loop's other end, or silence), so the filter reads straight through.
        const std::size_t n = ch.size();
        std::vector<double> x(n + 2 * kTaps, 0.0);
        std::copy(ch.begin(), ch.end(), x.begin() + kTaps);
        if (ends == Ends::Loop && n > 0) {
            for (std::size_t k = 0; k < kTaps; ++k) {
                x[k] = ch[(n - kTaps % n + k) % n];
                x[kTaps + n + k] = ch[k % n];
            }
        }
        for (std::size_t i = kTaps - 1; i < n + kTaps; ++i) {
            peak = std::max(peak, std::abs(x[i]));
            for (std::size_t p = 1; p < kPhases; ++p) {
                // Between x[i] and x[i + 1]: taps from x[i - kTaps / 2 + 1] on.
                double y = 0.0;
                const double* from = &x[i + 1 - kTaps / 2];
                for (std::size_t k = 0; k < kTaps; ++k) y += h[p][k] * from[k];
                peak = std::max(peak, std::abs(y));
            }
        }
    }
    return 20.0 * std::log10(peak);
}

}  // namespace synth
