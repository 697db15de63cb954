// SPDX-License-Identifier: MIT
#include "sdl_audio.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#ifdef __linux__
#include <dlfcn.h>
#endif

#include "tick_wait.hpp"

namespace platform::sdl {

namespace {

#ifdef __linux__
// ALSA writes its own lines for every device it cannot open (a machine without a sound
// card gets eight of them) before SDL reports the failure; the game says it once itself.
void alsaSilent(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    // The same library SDL loads when it opens the device; none installed, nothing to quiet.
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(alsaSilent);
    // Kept loaded: the handler must outlive every use of the library.
}
#else
void quietAlsa() {}
#endif

}  // namespace

MixerAudio::MixerAudio(const std::map<std::string, std::string>& sounds,
                       const std::filesystem::path& soundDir, bool enabled) {
    if (!enabled) return;
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "mirudan: no audio device (%s): the game runs silently\n",
                     SDL_GetError());
        return;
    }
    event_ = SDL_RegisterEvents(1);
    if (event_ == static_cast<Uint32>(-1)) event_ = 0;
    const Uint32 type = event_;
    mix_ = std::make_unique<SoundMix>([type](std::uint64_t id) {
        if (type == 0) return;
        SDL_Event event{};
        event.type = type;
        event.user.code = static_cast<Sint32>(id & 0x7fffffff);
        event.user.data1 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id >> 31));
        SDL_PushEvent(&event);
        platform::sdl::wakeEventWait();  // the loop may be asleep on the X connection
    });
    for (const auto& [name, file] : sounds) {
        std::filesystem::path path = file;
        if (path.is_relative()) path = soundDir / path;
        if (auto error = mix_->addSound(name, path))
            std::fprintf(stderr, "mirudan: sound '%s' not loaded from '%s': %s\n", name.c_str(),
                         path.string().c_str(), error->c_str());
    }
    // Float frames at the sounds' own rate; SDL converts to whatever the device takes.
    SDL_AudioSpec want{};
    want.freq = SoundMix::kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &MixerAudio::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        std::fprintf(stderr, "mirudan: no audio device (%s): the game runs silently\n",
                     SDL_GetError());
        mix_.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
    SDL_PauseAudioDevice(device_, 0);
}

MixerAudio::~MixerAudio() {
    if (!open_) return;
    SDL_CloseAudioDevice(device_);  // no callback runs after this
    mix_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SDLCALL MixerAudio::fill(void* self, Uint8* stream, int len) {
    auto* audio = static_cast<MixerAudio*>(self);
    audio->mix_->render(reinterpret_cast<float*>(stream),
                        static_cast<std::size_t>(len) / (2 * sizeof(float)));
}

void MixerAudio::sweep() {
    SDL_LockAudioDevice(device_);
    auto ended = mix_->takeEnded();
    SDL_UnlockAudioDevice(device_);
    // `ended` is freed here, with the device running.
}

PlaybackId MixerAudio::play(std::string_view sound, double offsetMs, int loops) {
    if (!open_) return 0;
    sweep();
    const double frames = offsetMs > 0 ? offsetMs * SoundMix::kRate / 1000.0 : 0.0;
    auto voice = mix_->prepare(sound, static_cast<std::size_t>(frames), loops);
    if (!voice) return 0;
    PlaybackId id = nextId_++;
    SDL_LockAudioDevice(device_);
    mix_->start(id, std::move(voice));
    SDL_UnlockAudioDevice(device_);
    playing_.insert(id);
    return id;
}

void MixerAudio::stop(PlaybackId id) {
    // Over for the game now; the device fades the sound out over the next 20 ms.
    if (playing_.erase(id) == 0) return;
    SDL_LockAudioDevice(device_);
    mix_->stop(id);
    SDL_UnlockAudioDevice(device_);
}

PlaybackId MixerAudio::completedBy(const SDL_Event& event) {
    if (event_ == 0 || event.type != event_) return 0;
    const PlaybackId id =
        (static_cast<PlaybackId>(reinterpret_cast<std::uintptr_t>(event.user.data1)) << 31) |
        static_cast<PlaybackId>(event.user.code);
    sweep();
    return playing_.erase(id) != 0 ? id : 0;
}

void MixerAudio::setMasterVolume(double volume) {
    if (!open_) return;
    const double v = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
    SDL_LockAudioDevice(device_);
    mix_->setMasterVolume(v);
    SDL_UnlockAudioDevice(device_);
}

void MixerAudio::setAmbientMode() {
    // Read by SDL when it opens audio on iOS; set at start-up too, before the device opens.
    SDL_SetHint(SDL_HINT_AUDIO_CATEGORY, "AVAudioSessionCategoryAmbient");
}

}  // namespace platform::sdl
