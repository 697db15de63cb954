// SPDX-License-Identifier: MIT
#include "sdl_sound_mix.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace platform::sdl {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Frames read from a streamed sound's file at a time: 93 ms, 16 KB of stereo.
constexpr std::size_t kBlockFrames = 4096;

// From 1 at left == length down to 0 at left == 0, as a raised cosine.
double rampGain(std::size_t left, std::size_t length) {
    return 0.5 - 0.5 * std::cos(kPi * static_cast<double>(left) / static_cast<double>(length));
}

std::uint32_t le(const unsigned char* p, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The file's 16-bit samples in place, in this machine's byte order.
void fromLittleEndian(std::int16_t* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(&samples[i]);
        samples[i] = static_cast<std::int16_t>(le(b, 2));
    }
}

// Sounds are kept as the file's 16-bit samples (half the memory of floats) and mixed as
// floats in [-1, 1).
float sample(std::int16_t s) {
    return static_cast<float>(s) / 32768.0f;
}

}  // namespace

class Voice {
public:
    Voice(std::shared_ptr<const SoundMix::Sound> sound, std::size_t offset, int loops)
        : sound_(std::move(sound)), offset_(offset), pos_(offset), loopsLeft_(std::max(loops, 1)) {}
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;
    ~Voice() {
        if (file_) std::fclose(file_);
    }

    // Opens a streamed sound's file and reads its first block, so the rendering thread
    // starts on samples already in memory.
    bool open() {
        if (!sound_->samples.empty()) return true;
        file_ = std::fopen(sound_->file.c_str(), "rb");
        if (!file_ || !seek()) return false;
        block_.resize(kBlockFrames * static_cast<std::size_t>(sound_->channels));
        refill();
        return true;
    }

    // Writes up to `frames` stereo frames of the sound into `dst`, looping as asked;
    // fewer when the sound has ended.
    std::size_t read(float* dst, std::size_t frames) {
        std::size_t done = 0;
        const int channels = sound_->channels;
        while (done < frames) {
            const std::int16_t* src = nullptr;
            std::size_t available = 0;
            if (sound_->samples.empty()) {
                if (blockPos_ == blockLen_ && !refill()) break;
                src = block_.data() + blockPos_ * static_cast<std::size_t>(channels);
                available = blockLen_ - blockPos_;
            } else {
                if (pos_ == sound_->frames && !rewind()) break;
                src = sound_->samples.data() + pos_ * static_cast<std::size_t>(channels);
                available = sound_->frames - pos_;
            }
            const std::size_t n = std::min(available, frames - done);
            for (std::size_t i = 0; i < n; ++i) {
                const float l = sample(src[i * static_cast<std::size_t>(channels)]);
                const float r = channels == 2 ? sample(src[i * 2 + 1]) : l;
                dst[(done + i) * 2] = l;
                dst[(done + i) * 2 + 1] = r;
            }
            done += n;
            if (sound_->samples.empty())
                blockPos_ += n;
            else
                pos_ += n;
        }
        return done;
    }

    std::uint64_t id = 0;
    bool stopping = false;
    bool ended = false;
    std::size_t fadeLeft = 0;

private:
    // Back to the start offset for the next loop, if one is left.
    bool rewind() {
        if (loopsLeft_ <= 1) return false;
        --loopsLeft_;
        pos_ = offset_;
        return sound_->samples.empty() ? seek() : true;
    }
    bool seek() {
        const long at = sound_->dataOffset +
                        static_cast<long>(pos_ * 2 * static_cast<std::size_t>(sound_->channels));
        return std::fseek(file_, at, SEEK_SET) == 0;
    }
    // The next block of a streamed sound; false at its end with no loop left.
    bool refill() {
        if (pos_ >= sound_->frames && !rewind()) return false;
        const std::size_t channels = static_cast<std::size_t>(sound_->channels);
        const std::size_t want = std::min(kBlockFrames, sound_->frames - pos_);
        const std::size_t got = std::fread(block_.data(), 2 * channels, want, file_);
        fromLittleEndian(block_.data(), got * channels);
        blockPos_ = 0;
        blockLen_ = got;
        // A short read is a truncated file: end there.
        pos_ = got == want ? pos_ + got : sound_->frames;
        return got > 0;
    }

    std::shared_ptr<const SoundMix::Sound> sound_;
    std::size_t offset_;
    std::size_t pos_;  // next frame of the sound to play (streamed: to read)
    int loopsLeft_;
    std::FILE* file_ = nullptr;
    std::vector<std::int16_t> block_;
    std::size_t blockPos_ = 0;
    std::size_t blockLen_ = 0;
};

void VoiceDeleter::operator()(Voice* voice) const {
    delete voice;
}

SoundMix::SoundMix(std::function<void(std::uint64_t)> onComplete)
    : onComplete_(std::move(onComplete)) {
    voices_.reserve(64);
    scratch_.resize(2 * 4096);
}

SoundMix::~SoundMix() = default;

std::optional<std::string> SoundMix::addSound(const std::string& name,
                                              const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "cannot open it: " + std::string(std::strerror(errno));
    auto fail = [&](const std::string& why) {
        std::fclose(f);
        return std::optional<std::string>(why);
    };
    unsigned char head[12];
    if (std::fread(head, 1, 12, f) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file");
    auto sound = std::make_shared<Sound>();
    bool format = false;
    for (;;) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, 8, f) != 8) return fail("no data chunk");
        const std::uint32_t size = le(chunk + 4, 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < 16 || std::fread(fmt, 1, 16, f) != 16) return fail("short format chunk");
            if (le(fmt, 2) != 1 || le(fmt + 14, 2) != 16) return fail("not 16-bit PCM");
            sound->channels = static_cast<int>(le(fmt + 2, 2));
            if (sound->channels != 1 && sound->channels != 2) return fail("not mono or stereo");
            if (le(fmt + 4, 4) != kRate) return fail("not 44100 Hz");
            std::fseek(f, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR);
            format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!format) return fail("data before the format chunk");
            sound->frames = size / (2 * static_cast<std::uint32_t>(sound->channels));
            sound->dataOffset = std::ftell(f);
            break;
        } else {
            std::fseek(f, static_cast<long>(size + (size & 1)), SEEK_CUR);
        }
    }
    if (sound->frames > kStreamFrames) {
        sound->file = path;
    } else {
        const std::size_t count = sound->frames * static_cast<std::size_t>(sound->channels);
        sound->samples.resize(count);
        if (std::fread(sound->samples.data(), 2, count, f) != count)
            return fail("data runs past the end");
        fromLittleEndian(sound->samples.data(), count);
    }
    std::fclose(f);
    sounds_[name] = std::move(sound);
    return std::nullopt;
}

VoicePtr SoundMix::prepare(std::string_view sound, std::size_t offsetFrames, int loops) {
    auto it = sounds_.find(sound);
    if (it == sounds_.end() || offsetFrames >= it->second->frames) return nullptr;
    VoicePtr voice(new Voice(it->second, offsetFrames, loops));
    if (!voice->open()) return nullptr;
    return voice;
}

void SoundMix::start(std::uint64_t id, VoicePtr voice) {
    voice->id = id;
    voices_.push_back(std::move(voice));
}

void SoundMix::stop(std::uint64_t id) {
    for (auto& v : voices_) {
        if (v->id == id && !v->stopping && !v->ended) {
            v->stopping = true;
            v->fadeLeft = kRampFrames;
        }
    }
}

void SoundMix::setMasterVolume(double volume) {
    rampFrom_ = master_;
    rampTo_ = volume;
    rampLeft_ = kRampFrames;
}

std::vector<VoicePtr> SoundMix::takeEnded() {
    std::vector<VoicePtr> ended;
    for (auto& v : voices_)
        if (v->ended) ended.push_back(std::move(v));
    std::erase(voices_, nullptr);
    return ended;
}

void SoundMix::render(float* out, std::size_t frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    if (scratch_.size() < 2 * frames) scratch_.resize(2 * frames);
    for (auto& v : voices_) {
        if (v->ended) continue;
        std::size_t n = v->read(scratch_.data(), frames);
        if (v->stopping) {
            n = std::min(n, v->fadeLeft);
            for (std::size_t i = 0; i < n; ++i) {
                const auto g = static_cast<float>(rampGain(v->fadeLeft - i - 1, kRampFrames));
                out[2 * i] += g * scratch_[2 * i];
                out[2 * i + 1] += g * scratch_[2 * i + 1];
            }
            v->fadeLeft -= n;
            if (v->fadeLeft == 0 || n < frames) v->ended = true;
            continue;
        }
        for (std::size_t i = 0; i < 2 * n; ++i) out[i] += scratch_[i];
        if (n < frames) {
            v->ended = true;
            onComplete_(v->id);
        }
    }
    for (std::size_t i = 0; i < frames; ++i) {
        if (rampLeft_ > 0) {
            --rampLeft_;
            master_ = rampTo_ + (rampFrom_ - rampTo_) * rampGain(rampLeft_, kRampFrames);
        }
        const auto g = static_cast<float>(master_);
        out[2 * i] *= g;
        out[2 * i + 1] *= g;
    }
}

}  // namespace platform::sdl
