// SPDX-License-Identifier: MIT
// The runner's script parser: any text is a checked script or one error that names the
// script and the line, and a checked script's numbers are inside their ranges.

#include <string>
#include <string_view>

#include "fuzz.hpp"
#include "main/runner/script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    runner::Script script = runner::parseScript(text, "fuzz.txt");
    if (script.error) {
        FUZZ_CHECK(script.error->starts_with("fuzz.txt:"), "the error names the script");
        std::size_t i = 9;
        while (i < script.error->size() && (*script.error)[i] >= '0' && (*script.error)[i] <= '9')
            ++i;
        FUZZ_CHECK(i > 9 && script.error->compare(i, 2, ": ") == 0, "and the line");
        FUZZ_CHECK(script.commands.size() < size + 1, "no more commands than lines");
        return 0;
    }
    for (const auto& c : script.commands) {
        FUZZ_CHECK(!c.words.empty() && c.line >= 1, "every command has a word and a line");
        const std::string& w = c.words[0];
        if (w == "tick")
            FUZZ_CHECK(std::stoll(c.words[1]) <= runner::kMaxScriptTicks, "tick in range");
        if (w == "until")
            FUZZ_CHECK(std::stoll(c.words[3]) <= runner::kMaxScriptTicks, "until in range");
        if (w == "drag")
            FUZZ_CHECK(std::stoll(c.words[5]) <= runner::kMaxScriptTicks, "drag in range");
        if (w == "clock")
            FUZZ_CHECK(std::stoll(c.words[1]) <= runner::kMaxClockMs, "clock in range");
    }
    return 0;
}
