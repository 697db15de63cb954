// SPDX-License-Identifier: MIT
#include "base/parse.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(ReadReal, ReadsWhatFromCharsReads) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{"0", 0},       {"-12.5", -12.5},
                          {"1800", 1800}, {"1e-3", 1e-3},
                          {"2.5E2", 250}, {".5", 0.5},
                          {"7.", 7},      {"-0", -0.0},
                          {"0.1", 0.1},   {"1.7976931348623157e308", 1.7976931348623157e308}};
    for (const Case& c : cases) {
        auto v = base::readReal(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.value) << c.text;
    }
    EXPECT_TRUE(std::isinf(base::readReal("inf").value_or(0)));
    EXPECT_LT(base::readReal("-inf").value_or(0), 0);
    EXPECT_TRUE(std::isnan(base::readReal("nan").value_or(0)));
}

TEST(ReadReal, RefusesWhatFromCharsRefuses) {
    for (const char* text : {"", " 1", "\t1", "+1", "1 ", "1x", "0x10", "-0x1", "--1", "-+1", "-",
                             "e5", "1e999", "1e-400", "abc"})
        EXPECT_FALSE(base::readReal(text).has_value()) << "'" << text << "'";
}

}  // namespace

namespace {

TEST(WriteReal, WithoutToCharsWritesWhatToCharsWrites) {
    std::vector<double> values = {0,
                                  -0.0,
                                  1,
                                  1800,
                                  0.1,
                                  -12.5,
                                  1e300,
                                  1.5e-7,
                                  0.0001,
                                  123456,
                                  1e21,
                                  1e22,
                                  5e-324,
                                  0.3,
                                  2.0 / 3,
                                  1e16,
                                  12345678901234567.0,
                                  100,
                                  1.7976931348623157e308};
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
        values.push_back(std::uniform_real_distribution<double>(-1000, 1000)(random));
    }
    for (double v : values) {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        ASSERT_EQ(base::writeRealPortably(v), std::string(buf, end)) << v;
    }
}

}  // namespace
