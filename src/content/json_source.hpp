// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/loader.hpp"

namespace content {

/// A parsed JSON text that remembers where each value stands in it, so an error at a
/// JSON pointer can be given a line and column.
class JsonSource {
public:
    /// Parses `text`; a syntax error or a duplicate key lands in `errors`.
    JsonSource(std::string file, std::string text, std::vector<Error>& errors);

    [[nodiscard]] bool parsed() const { return parsed_; }
    [[nodiscard]] const nlohmann::json& value() const { return value_; }
    [[nodiscard]] const std::string& file() const { return file_; }
    /// Frees the parsed value once it has been read; locate() still works from the text.
    void dropValue() { value_ = nullptr; }

    /// Fills in the line and column of an error of this file from its pointer (the
    /// nearest enclosing value that was seen). The first call indexes the text.
    void locate(Error& error);

private:
    enum class Index { No, Yes };
    // Parses the text; the first walk keeps the value and reports syntax errors and
    // duplicate keys, a later one only records where each value stands.
    void walk(Index index, std::vector<Error>* errors);

    std::string file_;
    std::string text_;
    nlohmann::json value_;
    bool parsed_ = false;
    bool indexed_ = false;
    std::map<std::string, std::size_t> offsets_;  // pointer -> byte offset of its token
};

/// The line and column (both 1-based, the column counted in characters) of a byte offset.
std::pair<int, int> lineColumn(std::string_view text, std::size_t offset);

/// "a/b" as one JSON pointer step ("/a~1b").
std::string pointerStep(std::string_view key);

}  // namespace content
