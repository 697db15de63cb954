// SPDX-License-Identifier: MIT
#pragma once

// Each fuzzer is one LLVMFuzzerTestOneInput. Built with libFuzzer (the fuzz preset) it
// searches; built with replay_main.cpp it plays a corpus once as an ordinary test. A
// broken promise aborts with a message, so both see it as a crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond, what)                                                             \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, what); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
