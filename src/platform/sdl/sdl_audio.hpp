// SPDX-License-Identifier: MIT
#pragma once

// Sound on SDL2_mixer. Every sound, the music included, plays as a chunk on a mixer
// channel, so the master volume reaches all of them at once.

#include <SDL.h>
#include <SDL_mixer.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/platform.hpp"

namespace platform::sdl {

/// The mixer and the four sounds. Completion is noticed on the mixer's thread and
/// posted as an SDL event of type `completionEvent()`; the loop hands that event back
/// through completedBy() on the event thread. Event thread, except the mixer's callback.
class MixerAudio : public Audio {
public:
    /// Opens the audio device and loads `sounds` (name -> file, relative to `soundDir`
    /// unless absolute). No device: says so once on stderr and stays silent. A sound
    /// that cannot be loaded is told on stderr and never plays. `enabled` false: silent
    /// without opening anything.
    MixerAudio(const std::map<std::string, std::string>& sounds,
               const std::filesystem::path& soundDir, bool enabled = true);
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;
    ~MixerAudio() override;

    PlaybackId play(std::string_view sound, double offsetMs, int loops) override;
    void stop(PlaybackId id) override;
    void setMasterVolume(double volume) override;
    void setAmbientMode() override;

    /// Whether the audio device is open.
    [[nodiscard]] bool open() const { return open_; }
    /// The SDL event type of completions (0 when silent).
    [[nodiscard]] Uint32 completionEvent() const { return event_; }
    /// The playback that a completion event reports, or 0 when it was stopped already
    /// or its channel has been reused since.
    PlaybackId completedBy(const SDL_Event& event);
    /// Playbacks started and neither completed nor stopped.
    [[nodiscard]] std::size_t live() const { return playing_.size(); }

private:
    struct Slot {
        int channel = -1;
        unsigned generation = 0;
    };
    Mix_Chunk* chunkFor(std::string_view sound, double offsetMs);
    int freeChannel();

    bool open_ = false;
    Uint32 event_ = 0;
    int frameBytes_ = 4;
    int rate_ = 44100;
    std::map<std::string, Mix_Chunk*, std::less<>> chunks_;
    // Chunks that start part-way into a sound; they borrow the sound's samples.
    std::map<std::pair<std::string, std::size_t>, Mix_Chunk*> offsetChunks_;
    std::map<PlaybackId, Slot> playing_;
    PlaybackId nextId_ = 1;
};

}  // namespace platform::sdl
