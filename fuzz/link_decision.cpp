// SPDX-License-Identifier: MIT
// The ad link hand-off: whatever a page asks for, only a clean web or store address of
// bounded length is handed on, trimmed and otherwise unchanged, and deciding again on
// what was handed on gives the same.

#include <string>
#include <string_view>

#include "fuzz.hpp"
#include "game/ads/link_policy.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view url(reinterpret_cast<const char*>(data), size);
    auto handed = game::safeHandOffUrl(url);
    if (!handed) return 0;
    FUZZ_CHECK(handed->size() <= game::kMaxHandOffUrlBytes, "bounded length");
    FUZZ_CHECK(url.find(*handed) != std::string_view::npos, "only trimmed, never rewritten");
    for (unsigned char c : *handed) FUZZ_CHECK(c >= 0x20 && c != 0x7f, "no C0 control or DEL");
    auto scheme = game::urlScheme(*handed);
    FUZZ_CHECK(scheme && (*scheme == "http" || *scheme == "https" || *scheme == "market" ||
                          *scheme == "itms-apps"),
               "only web and store schemes");
    FUZZ_CHECK(game::safeHandOffUrl(*handed) == handed, "the decision is stable");
    return 0;
}
