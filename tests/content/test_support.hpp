// SPDX-License-Identifier: MIT
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "content/loader.hpp"

// An empty folder of the running test's own (one per process and test: builds run side by side).
inline std::filesystem::path scratchFolder(const std::string& prefix) {
    auto root = std::filesystem::path(testing::TempDir()) /
                (prefix + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    return root;
}

// Every error of a load, one a line, for a failed assertion's message.
inline std::string errorsOf(const content::LoadResult& r) {
    std::string out;
    for (const auto& e : r.errors) out += e.format() + "\n";
    return out;
}
