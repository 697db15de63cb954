// SPDX-License-Identifier: MIT
// The save record's decoder: any bytes are read whole or refused with a reason, a record
// read encodes to bytes that read back the same, and nothing over the size limit reads.

#include <cmath>
#include <string_view>

#include "fuzz.hpp"
#include "platform/store/file_record.hpp"

namespace {

bool same(const platform::Value& a, const platform::Value& b) {
    if (a.index() != b.index()) return false;
    if (auto* x = std::get_if<double>(&a)) {
        double y = std::get<double>(b);
        return (std::isnan(*x) && std::isnan(y)) ||
               (*x == y && std::signbit(*x) == std::signbit(y));
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::store;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Decoded decoded = decode(bytes);
    if (!decoded.values) {
        FUZZ_CHECK(!decoded.error.empty(), "a refusal says why");
        FUZZ_CHECK(decoded.found != Found::Record, "a refusal is not a record");
        return 0;
    }
    FUZZ_CHECK(decoded.error.empty(), "a record read has no error");
    FUZZ_CHECK(size <= kMaxRecordBytes, "nothing over the limit reads");
    std::string again = encode(*decoded.values);
    Decoded round = decode(again);
    FUZZ_CHECK(round.values.has_value(), "what was read encodes to a record");
    FUZZ_CHECK(round.values->size() == decoded.values->size(), "the same keys");
    for (const auto& [key, value] : *decoded.values) {
        auto it = round.values->find(key);
        FUZZ_CHECK(it != round.values->end() && same(it->second, value), "the same values");
    }
    FUZZ_CHECK(encode(*round.values) == again, "encoding is stable");
    return 0;
}
