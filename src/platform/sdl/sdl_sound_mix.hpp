// SPDX-License-Identifier: MIT
#pragma once

// The game's own mixer: the sounds, the playbacks and the master volume, rendered into
// 44100 Hz stereo float frames. No SDL here, so tests can render it without a device.
// A stop and every change of the master volume are short raised-cosine ramps rather
// than steps, so nothing clicks; long sounds are read from their files block by block
// as they play instead of being held decoded.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sdl {

/// One playing sound. Made on the event thread by SoundMix::prepare(), then owned by
/// the mixer.
class Voice;
/// Frees a Voice (whose type only the mixer knows).
struct VoiceDeleter {
    void operator()(Voice* voice) const;
};
using VoicePtr = std::unique_ptr<Voice, VoiceDeleter>;

class SoundMix {
public:
    static constexpr int kRate = 44100;
    /// Length of the fade that ends a stopped playback, and of a master volume change.
    static constexpr std::size_t kRampFrames = kRate / 50;  // 20 ms
    /// Sounds longer than this are streamed from their files.
    static constexpr std::size_t kStreamFrames = kRate * 4;

    /// `onComplete` is called on the rendering thread when a playback ends by itself
    /// (never for a stopped one).
    explicit SoundMix(std::function<void(std::uint64_t)> onComplete);
    SoundMix(const SoundMix&) = delete;
    SoundMix& operator=(const SoundMix&) = delete;
    ~SoundMix();

    /// Reads a 16-bit PCM WAV at 44100 Hz, mono or stereo. Returns what is wrong with it
    /// on failure. Event thread, before any rendering.
    std::optional<std::string> addSound(const std::string& name, const std::filesystem::path& file);

    /// A playback of `sound` from `offsetFrames`, `loops` times in all (at least once),
    /// ready to be started; null for an unknown sound or an offset past its end. May open
    /// a file: call it outside the rendering lock. Event thread.
    VoicePtr prepare(std::string_view sound, std::size_t offsetFrames, int loops);

    // The calls below change what the rendering thread reads: hold its lock.

    /// Starts a prepared playback under `id`.
    void start(std::uint64_t id, VoicePtr voice);
    /// Begins the fade that ends playback `id`; unknown or ended ids are ignored.
    void stop(std::uint64_t id);
    /// Ramps the factor applied last to everything, playing sounds included.
    void setMasterVolume(double volume);
    /// Takes the playbacks that have ended out of the mixer, to be freed outside the lock.
    std::vector<VoicePtr> takeEnded();

    /// Mixes `frames` stereo frames into `out` (overwriting it). Rendering thread.
    void render(float* out, std::size_t frames);

    /// Playbacks the mixer still renders (fading ones included).
    [[nodiscard]] std::size_t voices() const { return voices_.size(); }

    /// A sound's samples, or the file and place it streams from.
    struct Sound {
        int channels = 1;
        std::size_t frames = 0;
        std::vector<std::int16_t> samples;  // interleaved, as in the file; empty when streamed
        std::filesystem::path file;
        long dataOffset = 0;  // where the samples start in `file`
    };

private:
    std::function<void(std::uint64_t)> onComplete_;
    std::map<std::string, std::shared_ptr<const Sound>, std::less<>> sounds_;
    std::vector<VoicePtr> voices_;
    std::vector<float> scratch_;
    double master_ = 1.0;
    double rampFrom_ = 1.0;
    double rampTo_ = 1.0;
    std::size_t rampLeft_ = 0;
};

}  // namespace platform::sdl
