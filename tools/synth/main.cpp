// SPDX-License-Identifier: MIT
// mirudan-synth: renders the game's four sounds into a directory, as WAV files.
// Run by the build; run it by hand to regenerate them somewhere else.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "loudness.hpp"
#include "sounds.hpp"
#include "wav.hpp"

namespace {

constexpr const char* kUsage =
    "usage: mirudan-synth OUTPUT_DIR\n"
    "       mirudan-synth --measure FILE.wav...\n"
    "Renders ClickSE.wav, Jin.wav, Scream.wav and Bgm.wav (44100 Hz, 16-bit) into OUTPUT_DIR,\n"
    "creating it if needed. The same program always writes the same bytes.\n"
    "--measure prints each file's loudness (BS.1770, as played on a stereo output), true\n"
    "peak and loudness range (EBU Tech 3342); the loudness also through a phone-speaker\n"
    "stand-in (400 Hz high-pass). A file that does not start and end in silence is measured\n"
    "as a loop.\n";

int usageError(const std::string& what) {
    std::fprintf(stderr, "mirudan-synth: %s\n%s", what.c_str(), kUsage);
    return 2;
}

// A recipe that produced something unplayable is a fault in the recipe, not in the input.
bool playable(const synth::Audio& audio) {
    if (audio.channels.empty() || audio.frames() == 0) return false;
    for (const auto& ch : audio.channels) {
        if (ch.size() != audio.frames()) return false;
        for (double v : ch)
            if (!std::isfinite(v) || std::abs(v) > 1.0) return false;
    }
    return true;
}

// Loudness, true peak and loudness range of WAV files, one line each.
int measure(int count, char** files) {
    std::printf("%-28s %9s %9s %8s %6s %11s %11s\n", "file", "LUFS-I", "LUFS-M max", "dBTP", "LRA",
                "phone LUFS-I", "phone M max");
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        std::string error;
        const auto audio = synth::readWav(files[i], error);
        if (!audio || audio->frames() == 0) {
            std::fprintf(stderr, "mirudan-synth: %s\n",
                         error.empty() ? "empty file" : error.c_str());
            ++failures;
            continue;
        }
        bool silentEnds = true;
        for (const auto& ch : audio->channels)
            silentEnds = silentEnds && std::abs(ch.front()) < 1e-3 && std::abs(ch.back()) < 1e-3;
        const auto ends = silentEnds ? synth::Ends::Silent : synth::Ends::Loop;
        const synth::Audio phone = synth::throughPhoneSpeaker(*audio, ends);
        std::printf("%-28s %9.2f %9.2f %8.2f %6.1f %11.2f %11.2f%s\n",
                    std::filesystem::path(files[i]).filename().string().c_str(),
                    synth::integratedLufs(*audio, ends), synth::maxMomentaryLufs(*audio, ends),
                    synth::truePeakDb(*audio, ends), synth::loudnessRange(*audio, ends),
                    synth::integratedLufs(phone, ends), synth::maxMomentaryLufs(phone, ends),
                    silentEnds ? "" : "  (loop)");
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "--measure") {
        if (argc == 2) return usageError("--measure needs at least one WAV file");
        return measure(argc - 2, argv + 2);
    }
    if (argc != 2) {
        return usageError("expected one argument, the output directory, got " +
                          std::to_string(argc - 1));
    }
    const std::string_view arg = argv[1];
    if (arg.empty()) return usageError("the output directory is an empty string");
    if (arg.front() == '-') return usageError("unknown option '" + std::string(arg) + "'");

    const std::filesystem::path dir(arg);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "mirudan-synth: cannot make directory '%s': %s\n",
                     dir.string().c_str(), ec ? ec.message().c_str() : "a file is in the way");
        return 1;
    }

    int failures = 0;
    for (const synth::Recipe& recipe : synth::recipes()) {
        const synth::Audio audio = recipe.make();
        if (!playable(audio)) {
            std::fprintf(stderr, "mirudan-synth: the %s recipe made samples outside full scale\n",
                         recipe.name);
            ++failures;
            continue;
        }
        const std::filesystem::path path = dir / (std::string(recipe.name) + ".wav");
        if (auto error = synth::writeWav(path, audio)) {
            std::fprintf(stderr, "mirudan-synth: %s\n", error->c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
