// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "content/loader.hpp"

namespace content {

/// A 64-bit hash of bytes, the same on every machine. Any one changed 8-byte word of a
/// piece changes it; it guards against accident, not against an attacker.
class Hasher {
public:
    /// Adds one piece: its length, then its bytes.
    void add(std::string_view bytes);
    [[nodiscard]] std::uint64_t value() const;

private:
    void word(std::uint64_t v);
    std::uint64_t h_ = 0x243f6a8885a308d3ULL;
};

/// What a compact file must match to be used: its format, the program that wrote it
/// (checks and defaults change with the program) and the content files it came from.
struct CompactKey {
    std::string stamp;             ///< the writing program's identity
    std::uint64_t sourceHash = 0;  ///< of the content files' paths and bytes
};

/// Loaded, checked content as one compact byte string: a header (magic, format version,
/// key, payload length and hash) and the payload. Only content that loaded without an
/// error is meant for it.
std::string encodeCompact(const Content& content, const CompactKey& key);

/// The content of a compact file, or nullopt when the bytes are not a whole file of this
/// format and key: wrong magic or version, another stamp or source hash, a length or hash
/// that does not match, or a payload that does not read to its end. Never throws on bad bytes.
std::optional<Content> decodeCompact(std::string_view bytes, const CompactKey& key);

/// The payload alone, read without the header's checks (for the fuzzer and tests).
std::optional<Content> decodeCompactPayload(std::string_view payload);

/// The identity of the running program: its linker build id where there is one (any
/// rebuild that changes the code changes it), else the time this file was compiled.
std::string programStamp();

}  // namespace content
