// SPDX-License-Identifier: MIT
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

// An empty folder of the running test's own (one per process and test: builds run side by side).
inline std::filesystem::path scratchFolder(const std::string& prefix) {
    auto root = std::filesystem::path(testing::TempDir()) /
                (prefix + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    return root;
}
