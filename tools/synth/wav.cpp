// SPDX-License-Identifier: MIT
#include "wav.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace synth {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void putTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> encodeWav(const Audio& audio) {
    const auto channels = static_cast<std::uint32_t>(audio.channels.size());
    const auto frames = static_cast<std::uint32_t>(audio.frames());
    const std::uint32_t blockAlign = channels * 2;
    const std::uint32_t dataBytes = frames * blockAlign;

    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, static_cast<std::uint16_t>(channels));
    put32(out, kSampleRate);
    put32(out, kSampleRate * blockAlign);
    put16(out, static_cast<std::uint16_t>(blockAlign));
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);
    for (std::size_t i = 0; i < frames; ++i) {
        for (const std::vector<double>& ch : audio.channels) {
            const double v = std::clamp(ch[i], -1.0, 1.0) * 32767.0;
            put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v))));
        }
    }
    return out;
}

std::optional<Audio> readWav(const std::filesystem::path& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(file), {}};
    auto le = [&](std::size_t at, int size) {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
        return v;
    };
    auto fail = [&](const char* what) {
        error.assign(1, '\'');
        error += path.string();
        error += "' ";
        error += what;
        return std::optional<Audio>();
    };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return fail("is not a RIFF/WAVE file");
    std::size_t channels = 0;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::size_t size = le(at + 4, 4), body = at + 8;
        if (body + size > b.size()) break;
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
            if (le(body, 2) != 1 || le(body + 14, 2) != 16 || le(body + 4, 4) != kSampleRate)
                return fail("is not 16-bit PCM at 44100 Hz");
            channels = le(body + 2, 2);
        } else if (std::memcmp(b.data() + at, "data", 4) == 0 && channels > 0) {
            const std::size_t frames = size / (2 * channels);
            Audio audio = Audio::silent(static_cast<int>(channels), frames);
            for (std::size_t i = 0; i < frames * channels; ++i)
                audio.channels[i % channels][i / channels] =
                    static_cast<std::int16_t>(le(body + 2 * i, 2)) / 32768.0;
            return audio;
        }
        at = body + size + (size & 1);
    }
    return fail("has no 16-bit PCM data");
}

std::optional<std::string> writeWav(const std::filesystem::path& path, const Audio& audio) {
    const std::vector<std::uint8_t> bytes = encodeWav(audio);
    std::filesystem::path temp = path;
    temp += ".part";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file)
            return "cannot open '" + temp.string() + "' for writing: " + std::strerror(errno);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) return "cannot write '" + temp.string() + "': " + std::strerror(errno);
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        const std::string why = ec.message();
        std::filesystem::remove(temp, ec);
        return "cannot move '" + temp.string() + "' to '" + path.string() + "': " + why;
    }
    return std::nullopt;
}

}  // namespace synth
