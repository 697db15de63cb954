// SPDX-License-Identifier: MIT
#pragma once

// Real numbers to text and back the way std::to_chars and std::from_chars do, also on
// standard libraries that have those for integers only (the browser build's).

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace base {

/// The whole of `text` as a double in from_chars' general form ("-12.5", "1e-3", "inf",
/// "nan"); nullopt for anything else: empty text, leading space or '+', hexadecimal,
/// trailing characters, or a value out of range. Uses the "C" locale's decimal point,
/// which is the only one the game ever runs in.
[[nodiscard]] inline std::optional<double> readReal(std::string_view text) {
    if (text.empty() || text.front() == '+' || text.front() == ' ' ||
        (text.front() >= '\t' && text.front() <= '\r'))
        return std::nullopt;
    std::string_view body = text.front() == '-' ? text.substr(1) : text;
    if (body.empty() || body.front() == '+' || body.front() == '-' || body.front() == ' ')
        return std::nullopt;
    if (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X'))
        return std::nullopt;
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    // Out of range is too big, or too small to be anything but 0; a subnormal reads.
    if (errno == ERANGE && (std::isinf(value) || value == 0)) return std::nullopt;
    return value;
}

/// The shortest text that readReal reads back to the same finite `value`, as
/// std::to_chars(first, last, value) writes it: "1800", "0.1", "1e+300", "1.5e-07".
[[nodiscard]] std::string writeReal(double value);

/// writeReal through the C library alone (what writeReal is without std::to_chars).
[[nodiscard]] inline std::string writeRealPortably(double value) {
    // The fewest significant digits that read back, then the shorter of the fixed and
    // the scientific form, the fixed one on a tie.
    char buf[64];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    std::string sci(buf);
    std::string sign = sci[0] == '-' ? "-" : "";
    if (!sign.empty()) sci.erase(0, 1);
    auto e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    std::string scientific = digits.substr(0, 1);
    if (digits.size() > 1) scientific += '.' + digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    scientific += exp;
    std::string fixed;
    const int n = static_cast<int>(digits.size());
    if (exponent >= n - 1) {
        // A whole number in the fixed form is written with all its digits, exactly.
        std::string whole(400, '\0');
        int length = std::snprintf(whole.data(), whole.size(), "%.0f", std::fabs(value));
        whole.resize(static_cast<std::size_t>(length));
        fixed = whole;
    } else if (exponent >= 0) {
        fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<std::size_t>(exponent + 1));
    } else {
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

inline std::string writeReal(double value) {
#if defined(__cpp_lib_to_chars)
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
#else
    return writeRealPortably(value);
#endif
}

}  // namespace base
