// SPDX-License-Identifier: MIT
#pragma once

// Sound on an SDL audio device, mixed by SoundMix: the master volume is applied to the
// mixed output, so it reaches every playing sound at once, the music included.

#include <SDL.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/platform.hpp"
#include "sdl_sound_mix.hpp"

namespace platform::sdl {

/// The audio device and the four sounds. Completion is noticed on the device's thread
/// and posted as an SDL event of type `completionEvent()`; the loop hands that event
/// back through completedBy() on the event thread. A stop ends the playback at once for
/// the game (no completion follows, live() drops it) while the device fades it out over
/// 20 ms; a master volume change ramps over 20 ms too. Event thread, except the
/// device's callback.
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
    /// The playback that a completion event reports, or 0 when it was stopped already.
    PlaybackId completedBy(const SDL_Event& event);
    /// Playbacks started and neither completed nor stopped.
    [[nodiscard]] std::size_t live() const { return playing_.size(); }

private:
    static void SDLCALL fill(void* self, Uint8* stream, int len);
    // Frees the playbacks that have ended, outside the device's lock.
    void sweep();

    SDL_AudioDeviceID device_ = 0;
    bool open_ = false;
    Uint32 event_ = 0;
    std::unique_ptr<SoundMix> mix_;
    std::set<PlaybackId> playing_;
    PlaybackId nextId_ = 1;
};

}  // namespace platform::sdl
