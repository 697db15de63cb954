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
//
// What load() does with what it finds at the path:
//   nothing                        a fresh record; the first flush creates the file
//   a record                       its values
//   a broken record or other bytes moved aside to <name>.corrupt-<UTC time>; a fresh record
//   a file that cannot be read     left where it is; defaults, and nothing is ever written
//   a directory, FIFO, device ...  refused, left as it is (never opened); nothing is written
//   a record of a newer version    left as it is; nothing is written
//   a symbolic link                followed: the target above decides, and flushes replace
//                                  the target (the link stays a link)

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

/// The largest record file, in bytes. A flush that would write more is refused and a
/// file that holds more is not read, so the game never writes what it would refuse.
inline constexpr std::size_t kMaxRecordBytes = 1u << 20;

/// The file's bytes for `values`.
[[nodiscard]] std::string encode(const Values& values);

/// What kind of bytes a file held.
enum class Found {
    Record,   ///< a record: `values` holds it
    Broken,   ///< a record of ours, damaged
    Foreign,  ///< not a record at all (another format, an empty file, random bytes)
    Newer,    ///< a record of a newer format version, which this game cannot read
};

/// The values of a file's bytes, or what is wrong with them ("line 3: ...").
struct Decoded {
    std::optional<Values> values;
    std::string error;
    Found found = Found::Record;
};
[[nodiscard]] Decoded decode(std::string_view bytes);

/// Replaces `path` with `bytes`: writes a temporary file in the same folder, syncs
/// it, renames it over `path` and syncs the folder. On failure the old file is
/// untouched, no temporary file is left, and the error says what failed. Bytes over
/// kMaxRecordBytes are refused before anything is written.
/// Any thread; two writers of one path must not overlap.
[[nodiscard]] std::optional<std::string> writeAtomically(const std::filesystem::path& path,
                                                         std::string_view bytes);

/// The values of a record file, or what is wrong with it ("does not exist",
/// "cannot be read: ...", "line 3: ..."). Leaves the file as it is; opens nothing
/// but a regular file (a symbolic link is followed to one).
[[nodiscard]] Decoded read(const std::filesystem::path& path);

/// Why a path may not be replaced by a record (it holds something that is not a
/// record of ours: another file, a folder, a device), or nullopt when it is missing or
/// holds a record. For writing a record to a path a person named.
[[nodiscard]] std::optional<std::string> whyNotReplaceable(const std::filesystem::path& path);

/// What load() did.
enum class LoadStatus {
    Fresh,       ///< no file: an empty record
    Loaded,      ///< the file's values
    SetAside,    ///< a broken file moved aside (or left, if that failed): an empty record
    Unreadable,  ///< a file that could not be read, left alone: defaults, no writes
    Refused,     ///< not a regular file, or a newer record, left alone: defaults, no writes
};

/// What load() found.
struct Loaded {
    Values values;
    LoadStatus status = LoadStatus::Fresh;
    /// What was wrong with the file (empty for Fresh and Loaded).
    std::string problem;
    /// Where a broken file was moved to (empty when it was not moved).
    std::filesystem::path setAside;
    /// The file flushes replace: the path, or the target of a symbolic link. Empty when
    /// nothing may be written (Unreadable, Refused).
    std::filesystem::path writeTo;
    [[nodiscard]] bool writable() const { return !writeTo.empty(); }
};

/// What load() does with a file that is not a record at all.
enum class ForeignFile {
    SetAside,  ///< the game's own record path: whatever is there is kept aside
    Refuse,    ///< a path a person named: left alone and refused
};

/// Reads a record file (see the table at the top) and removes stale temporary files
/// of earlier writers of the same path that are gone (killed mid-write). Anything
/// wrong is reported once on `report`, as one line naming the file.
[[nodiscard]] Loaded load(const std::filesystem::path& path, std::ostream& report,
                          ForeignFile foreign = ForeignFile::SetAside);

/// Removes `<name>.tmp-<pid>-<n>` files beside `path` whose writer process is gone or
/// that are older than the last boot. Returns how many were removed.
int removeStaleTemporaries(const std::filesystem::path& path);

/// The file of an application's record in `folder`: the ID with every byte outside
/// [A-Za-z0-9._-] replaced by '_', then ".record".
[[nodiscard]] std::filesystem::path recordFileFor(const std::filesystem::path& folder,
                                                  std::string_view appId);

/// The name of a stored value's type: "int", "real" or "bool".
[[nodiscard]] const char* typeName(const Value& value);

/// The part of a record kept in memory: get and set over its values. What a flush
/// writes, and where, is the subclass's. Event thread.
/// The current UTC time as 20261223T081500Z, for the names of records set aside.
[[nodiscard]] std::string utcStamp();

class MemoryRecord : public Record {
public:
    [[nodiscard]] std::optional<Value> get(const std::string& key) override;
    void set(const std::string& key, Value value) override;

    [[nodiscard]] const Values& values() const { return values_; }

protected:
    Values values_;
};

/// A platform::Record kept in memory and written to its file at every flush.
/// Event thread, except the writer (see Writer).
class FileRecord : public MemoryRecord {
public:
    /// Writes the encoded bytes of one flush. The default writes at once with
    /// writeAtomically and reports a failure on stderr. A backend may hand the bytes
    /// to a thread of its own instead, keeping the flushes in order.
    using Writer = std::function<void(const std::filesystem::path& path, std::string bytes)>;

    /// Loads `path` (see load(); problems go to stderr). When the file may not be
    /// written (load() says why), flushes keep the values in memory only.
    explicit FileRecord(std::filesystem::path path, Writer writer = nullptr,
                        ForeignFile foreign = ForeignFile::SetAside);

    void flush() override;

    /// The file flushes replace (a symbolic link's target); empty when none may be.
    [[nodiscard]] const std::filesystem::path& path() const { return loaded_.writeTo; }
    /// What loading found (problem and set-aside file, if any).
    [[nodiscard]] const Loaded& loaded() const { return loaded_; }

private:
    std::filesystem::path path_;
    Writer writer_;
    Loaded loaded_;
};

}  // namespace platform::store
