// SPDX-License-Identifier: MIT
#include "sdl_audio.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace platform::sdl {

namespace {

constexpr int kMaxChannels = 64;
constexpr int kFirstChannels = 16;

// The mixer's finished-callback takes no user data, so what it needs lives here. It
// runs with the mixer's lock held: it only reads a generation and pushes an event.
std::array<std::atomic<unsigned>, kMaxChannels> gGenerations{};
std::atomic<Uint32> gCompletionEvent{0};

void channelFinished(int channel) {
    Uint32 type = gCompletionEvent.load();
    if (type == 0 || channel < 0 || channel >= kMaxChannels) return;
    SDL_Event event{};
    event.type = type;
    event.user.code = channel;
    event.user.data1 =
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(gGenerations[channel].load()));
    SDL_PushEvent(&event);
}

}  // namespace

MixerAudio::MixerAudio(const std::map<std::string, std::string>& sounds,
                       const std::filesystem::path& soundDir, bool enabled) {
    if (!enabled) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
        Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        std::fprintf(stderr, "mirudan: no audio device (%s): the game runs silently\n",
                     SDL_GetError());
        return;
    }
    open_ = true;
    int channels = 2;
    Uint16 format = AUDIO_S16SYS;
    Mix_QuerySpec(&rate_, &format, &channels);
    frameBytes_ = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
    Mix_AllocateChannels(kFirstChannels);
    event_ = SDL_RegisterEvents(1);
    if (event_ == static_cast<Uint32>(-1)) event_ = 0;
    gCompletionEvent = event_;
    Mix_ChannelFinished(channelFinished);
    for (const auto& [name, file] : sounds) {
        std::filesystem::path path = file;
        if (path.is_relative()) path = soundDir / path;
        Mix_Chunk* chunk = Mix_LoadWAV(path.string().c_str());
        if (!chunk) {
            std::fprintf(stderr, "mirudan: sound '%s' not loaded from '%s': %s\n", name.c_str(),
                         path.string().c_str(), Mix_GetError());
            continue;
        }
        chunks_.emplace(name, chunk);
    }
}

MixerAudio::~MixerAudio() {
    if (!open_) return;
    gCompletionEvent = 0;
    Mix_ChannelFinished(nullptr);
    Mix_HaltChannel(-1);
    for (auto& [key, chunk] : offsetChunks_) Mix_FreeChunk(chunk);
    for (auto& [name, chunk] : chunks_) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerAudio::chunkFor(std::string_view sound, double offsetMs) {
    auto it = chunks_.find(sound);
    if (it == chunks_.end()) return nullptr;
    Mix_Chunk* whole = it->second;
    if (!(offsetMs > 0)) return whole;
    std::size_t frames = static_cast<std::size_t>(offsetMs * rate_ / 1000.0);
    std::size_t bytes = frames * static_cast<std::size_t>(frameBytes_);
    if (bytes >= whole->alen) return nullptr;  // starts past the end: nothing to play
    auto key = std::make_pair(std::string(sound), bytes);
    if (auto found = offsetChunks_.find(key); found != offsetChunks_.end()) return found->second;
    Mix_Chunk* part =
        Mix_QuickLoad_RAW(whole->abuf + bytes, static_cast<Uint32>(whole->alen - bytes));
    if (part) offsetChunks_.emplace(key, part);
    return part;
}

int MixerAudio::freeChannel() {
    int count = Mix_AllocateChannels(-1);
    for (int ch = 0; ch < count; ++ch) {
        if (!Mix_Playing(ch)) return ch;
    }
    if (count >= kMaxChannels) return -1;
    Mix_AllocateChannels(std::min(kMaxChannels, count * 2));
    return count;
}

PlaybackId MixerAudio::play(std::string_view sound, double offsetMs, int loops) {
    if (!open_) return 0;
    Mix_Chunk* chunk = chunkFor(sound, offsetMs);
    if (!chunk) return 0;
    int channel = freeChannel();
    if (channel < 0) return 0;
    // A new generation first: a completion of this channel from now on is this playback's.
    unsigned generation = ++gGenerations[channel];
    int extraLoops = std::max(loops, 1) - 1;
    if (Mix_PlayChannel(channel, chunk, extraLoops) < 0) return 0;
    PlaybackId id = nextId_++;
    playing_[id] = Slot{channel, generation};
    return id;
}

void MixerAudio::stop(PlaybackId id) {
    auto it = playing_.find(id);
    if (it == playing_.end()) return;
    Slot slot = it->second;
    playing_.erase(it);  // the completion the halt posts finds nothing
    if (gGenerations[slot.channel].load() == slot.generation) Mix_HaltChannel(slot.channel);
}

PlaybackId MixerAudio::completedBy(const SDL_Event& event) {
    if (event_ == 0 || event.type != event_) return 0;
    int channel = event.user.code;
    auto generation = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(event.user.data1));
    for (auto it = playing_.begin(); it != playing_.end(); ++it) {
        if (it->second.channel == channel && it->second.generation == generation) {
            PlaybackId id = it->first;
            playing_.erase(it);
            return id;
        }
    }
    return 0;
}

void MixerAudio::setMasterVolume(double volume) {
    if (!open_) return;
    double v = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
    Mix_MasterVolume(static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
}

void MixerAudio::setAmbientMode() {
    // Read by SDL when it opens audio on iOS; set at start-up too, before the device opens.
    SDL_SetHint(SDL_HINT_AUDIO_CATEGORY, "AVAudioSessionCategoryAmbient");
}

}  // namespace platform::sdl
