// SPDX-License-Identifier: MIT
// The compact content reader on any bytes: a payload it accepts encodes back to the same
// bytes and is checked like loaded content without a crash; as a whole file (with a
// header that cannot match) it is refused.
//
// Input: a compact payload (a compact file without its header).

#include <string_view>

#include "content/compact.hpp"
#include "content/loader.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const content::CompactKey key{"fuzz", 1};
    FUZZ_CHECK(!content::decodeCompact(input, key).has_value() || input.starts_with("MIRUDANC"),
               "a file without the magic is refused");
    auto decoded = content::decodeCompactPayload(input);
    if (!decoded) return 0;
    std::string whole = content::encodeCompact(*decoded, key);
    FUZZ_CHECK(whole.size() >= size && whole.compare(whole.size() - size, size, input) == 0,
               "an accepted payload encodes back to its own bytes");
    auto again = content::decodeCompact(whole, key);
    FUZZ_CHECK(again.has_value() && *again == *decoded, "an encoded file reads back whole");
    FUZZ_CHECK(!content::decodeCompact(whole.substr(0, whole.size() - 1), key).has_value(),
               "a cut file is refused");
    (void)content::validate(*decoded);
    return 0;
}
