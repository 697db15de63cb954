// SPDX-License-Identifier: MIT
// 16-bit PCM WAV files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dsp.hpp"

namespace synth {

/// The bytes of a 16-bit PCM WAV file at kSampleRate holding `audio` (channels interleaved).
/// Samples are rounded to the nearest step and held inside full scale.
std::vector<std::uint8_t> encodeWav(const Audio& audio);

/// Reads a 16-bit PCM WAV file at kSampleRate. On failure returns nothing and sets `error`.
std::optional<Audio> readWav(const std::filesystem::path& path, std::string& error);

/// Writes `audio` as a WAV file at `path`, through a temporary file beside it that is renamed
/// into place, so an interrupted build never leaves half a sound behind. Returns an error
/// message naming the file on failure, nothing on success.
std::optional<std::string> writeWav(const std::filesystem::path& path, const Audio& audio);

}  // namespace synth
