// SPDX-License-Identifier: MIT
#include "game/audio/sound_switch.hpp"

#include "game/audio/sounds.hpp"

namespace game {

SoundSwitch::SoundSwitch(clip::Clip& clip, Context& context) : clip::Controller(clip) {
    auto& audio = context.services.audio;
    clip.setFrameAction(1, [&clip, &audio] {
        clip.stop();
        audio.setMasterVolume(kVolumeOn);
    });
    clip.setFrameAction(2, [&clip, &audio] {
        clip.stop();
        audio.setMasterVolume(kVolumeOff);
    });
}

ScreamClip::ScreamClip(clip::Clip& clip, Context& context) : clip::Controller(clip) {
    // The playback is only made when the scream is due: a clip removed before its twelfth
    // frame leaves nothing behind.
    clip.setFrameAction(1, [&clip] { clip.play(); });
    clip.setFrameAction(kScreamFrame, [&clip, &context] {
        clip.stop();
        playScream(context);
    });
}

}  // namespace game
