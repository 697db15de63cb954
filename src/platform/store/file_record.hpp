// SPDX-License-Identifier: MIT
#pragma once

// The save record on disk: one small text file per application ID, replaced
// atomically and durably at every flush.
//
//   mirudan-record 1
//   best int 3
//   ct real 1800
//   soundd bool true
//   end 3
//
// One entry per line: the key (bytes outside '!'..'~' and '%' written as %XX), the
// type (int, real, bool) and the value. Reals are written as the shortest text that
// reads back to the same double ("nan", "inf", "-inf" included). The closing line
// counts the entries, so a file cut short at a line end is caught too.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace platform::store {

/// The key-value map of one record, ordered by key.
using Values = std::map<std::string, Value, std::less<>>;

/// The file's bytes for `values`.
[[nodiscard]] std::string encode(const Values& values);

/// The values of a file's bytes, or what is wrong with them ("line 3: ...").
struct Decoded {
    std::optional<Values> values;
    std::string error;
};
[[nodiscard]] Decoded decode(std::string_view bytes);

/// Replaces `path` with `bytes`: writes a temporary file in the same folder, syncs
/// it, renames it over `path` and syncs the folder. On failure the old file is
/// untouched, no temporary file is left, and the error says what failed.
/// Any thread; two writers of one path must not overlap.
[[nodiscard]] std::optional<std::string> writeAtomically(const std::filesystem::path& path,
                                                         std::string_view bytes);

/// The values of a record file, or what is wrong with it ("does not exist",
/// "cannot be read: ...", "line 3: ..."). Leaves the file as it is.
[[nodiscard]] Decoded read(const std::filesystem::path& path);

/// What load() found.
struct Loaded {
    Values values;
    /// Set when the file was broken: what was wrong with it.
    std::string problem;
    /// Where a broken file was moved to (empty when it could not be moved).
    std::filesystem::path setAside;
};

/// Reads a record file. A missing file is an empty record. A file that cannot be
/// read or decoded is moved aside to `<name>.corrupt-<UTC time>` (never over an
/// earlier one), reported once on `report`, and the record starts empty.
[[nodiscard]] Loaded load(const std::filesystem::path& path, std::ostream& report);

/// The file of an application's record in `folder`: the ID with every byte outside
/// [A-Za-z0-9._-] replaced by '_', then ".record".
[[nodiscard]] std::filesystem::path recordFileFor(const std::filesystem::path& folder,
                                                  std::string_view appId);

/// The name of a stored value's type: "int", "real" or "bool".
[[nodiscard]] const char* typeName(const Value& value);

/// A platform::Record kept in memory and written to its file at every flush.
/// Event thread, except the writer (see Writer).
class FileRecord : public Record {
public:
    /// Writes the encoded bytes of one flush. The default writes at once with
    /// writeAtomically and reports a failure on stderr. A backend may hand the bytes
    /// to a thread of its own instead, keeping the flushes in order.
    using Writer = std::function<void(const std::filesystem::path& path, std::string bytes)>;

    /// Loads `path` (see load(); problems go to stderr).
    explicit FileRecord(std::filesystem::path path, Writer writer = nullptr);

    [[nodiscard]] std::optional<Value> get(const std::string& key) override;
    void set(const std::string& key, Value value) override;
    void flush() override;

    [[nodiscard]] const Values& values() const { return values_; }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    /// What loading found (problem and set-aside file, if any).
    [[nodiscard]] const Loaded& loaded() const { return loaded_; }

private:
    std::filesystem::path path_;
    Writer writer_;
    Values values_;
    Loaded loaded_;
};

}  // namespace platform::store
