// SPDX-License-Identifier: MIT
#include "dsp.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

namespace synth {

Audio Audio::silent(int channelCount, std::size_t frames) {
    Audio a;
    a.channels.assign(static_cast<std::size_t>(channelCount), std::vector<double>(frames, 0.0));
    return a;
}

double Rng::bipolar() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Top 53 bits as a fraction in [0, 1), then to [-1, 1).
    return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

double noteHz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

std::size_t framesOf(double seconds) {
    return static_cast<std::size_t>(std::llround(seconds * kSampleRate));
}

double rise(double t, double length) {
    if (t >= length) return 1.0;
    if (t <= 0.0) return 0.0;
    return 0.5 - 0.5 * std::cos(kPi * t / length);
}

double fall(double t, double start, double length) {
    if (t <= start) return 1.0;
    if (t >= start + length) return 0.0;
    return 0.5 + 0.5 * std::cos(kPi * (t - start) / length);
}

double smoothstep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

void Biquad::set(double b0, double b1, double b2, double a0, double a1, double a2) {
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = a1 / a0;
    a2_ = a2 / a0;
}

void Biquad::lowpass(double hz, double q) {
    const double w = 2.0 * kPi * hz / kSampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::highpass(double hz, double q) {
    const double w = 2.0 * kPi * hz / kSampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::bandpass(double hz, double q) {
    const double w = 2.0 * kPi * hz / kSampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

double Biquad::process(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

namespace {

// Correction that rounds off the jump of a naive sawtooth around its wrap.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

double Saw::next(double hz) {
    const double dt = hz / kSampleRate;
    const double y = 2.0 * phase_ - 1.0 - polyBlep(phase_, dt);
    phase_ += dt;
    phase_ -= std::floor(phase_);
    return y;
}

Room::Room(double feedback, double damping) : feedback_(feedback), damping_(damping) {
    // Mutually prime delays (in frames at 44.1 kHz); the right side is spread by 23 frames.
    constexpr std::array<std::size_t, 4> kComb = {1116, 1277, 1422, 1557};
    constexpr std::array<std::size_t, 2> kAllPass = {556, 341};
    constexpr std::size_t kSpread = 23;
    for (std::size_t s = 0; s < sides_.size(); ++s) {
        for (std::size_t i = 0; i < kComb.size(); ++i)
            sides_[s].combs[i].line.assign(kComb[i] + s * kSpread, 0.0);
        for (std::size_t i = 0; i < kAllPass.size(); ++i)
            sides_[s].allPasses[i].line.assign(kAllPass[i] + s * kSpread, 0.0);
    }
}

double Room::side(Side& s, double x) {
    double out = 0.0;
    for (Comb& c : s.combs) {
        const double y = c.line[c.pos];
        c.store = y * (1.0 - damping_) + c.store * damping_;
        c.line[c.pos] = x + c.store * feedback_;
        c.pos = (c.pos + 1) % c.line.size();
        out += y;
    }
    out *= 0.25;
    for (AllPass& a : s.allPasses) {
        const double buffered = a.line[a.pos];
        a.line[a.pos] = out + buffered * 0.5;
        a.pos = (a.pos + 1) % a.line.size();
        out = buffered - out;
    }
    return out;
}

std::pair<double, double> Room::process(double x) {
    return {side(sides_[0], x), side(sides_[1], x)};
}

void wrapTail(Audio& audio, std::size_t loopFrames) {
    if (loopFrames == 0) {
        audio.channels.assign(audio.channels.size(), {});
        return;
    }
    for (std::vector<double>& ch : audio.channels) {
        for (std::size_t i = loopFrames; i < ch.size(); ++i) ch[i % loopFrames] += ch[i];
        ch.resize(loopFrames, 0.0);
    }
}

void removeDc(Audio& audio, Ends ends) {
    for (std::vector<double>& ch : audio.channels) {
        const std::size_t n = ch.size();
        if (n < 2) continue;
        double sum = 0.0;
        for (double v : ch) sum += v;
        if (ends == Ends::Loop) {
            const double mean = sum / static_cast<double>(n);
            for (double& v : ch) v -= mean;
            continue;
        }
        // Subtract c * w[n] with a Hann window w, c chosen so the sum becomes zero.
        std::vector<double> w(n);
        double wsum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            w[i] = 0.5 -
                   0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1));
            wsum += w[i];
        }
        const double c = sum / wsum;
        for (std::size_t i = 0; i < n; ++i) ch[i] -= c * w[i];
    }
}

void limitPeaks(Audio& audio, double ceiling, Ends ends) {
    const std::size_t n = audio.frames();
    const std::size_t reach = framesOf(0.002);
    if (n == 0) return;
    // The gain each frame needs, over the sound and `2 * reach` frames either side of it.
    const std::size_t pad = 2 * reach;
    std::vector<double> need(n + 2 * pad, 1.0);
    for (std::size_t j = 0; j < need.size(); ++j) {
        std::size_t i = 0;
        if (ends == Ends::Loop) {
            i = (j + n * (pad / n + 1) - pad) % n;
        } else if (j >= pad && j - pad < n) {
            i = j - pad;
        } else {
            continue;
        }
        double peak = 0.0;
        for (const std::vector<double>& ch : audio.channels) peak = std::max(peak, std::abs(ch[i]));
        if (peak > ceiling) need[j] = ceiling / peak;
    }
    // The least of it within `2 * reach` (a sliding minimum), then two moving averages of
    // `reach` on either side: each frame's gain is an average of minima that all cover it,
    // so it is never more than that frame needs.
    std::vector<double> least(need.size());
    std::deque<std::size_t> window;
    for (std::size_t j = 0; j < need.size() + pad; ++j) {
        if (j < need.size()) {
            while (!window.empty() && need[window.back()] >= need[j]) window.pop_back();
            window.push_back(j);
        }
        if (j < pad) continue;
        const std::size_t centre = j - pad;
        while (window.front() + pad < centre) window.pop_front();
        least[centre] = need[window.front()];
    }
    auto smooth = [&](const std::vector<double>& x) {
        std::vector<double> prefix(x.size() + 1, 0.0);
        for (std::size_t j = 0; j < x.size(); ++j) prefix[j + 1] = prefix[j] + x[j];
        std::vector<double> y(x.size(), 1.0);
        for (std::size_t j = reach; j + reach < x.size(); ++j)
            y[j] = (prefix[j + reach + 1] - prefix[j - reach]) / static_cast<double>(2 * reach + 1);
        return y;
    };
    const std::vector<double> gain = smooth(smooth(least));
    for (std::vector<double>& ch : audio.channels)
        for (std::size_t i = 0; i < n; ++i) ch[i] *= gain[i + pad];
}

double saturate(double x, double drive) {
    return std::tanh(drive * x) / drive;
}

void gainDb(Audio& audio, double db) {
    const double gain = std::pow(10.0, db / 20.0);
    for (std::vector<double>& ch : audio.channels)
        for (double& v : ch) v *= gain;
}

}  // namespace synth
