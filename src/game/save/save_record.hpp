// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "game/context.hpp"
#include "platform/platform.hpp"

namespace game {

/// Key names of the record. Stage keys are built by stageKey / stageStarsKey.
namespace savekeys {
inline constexpr const char* kBest = "best";     ///< integer: highest stage cleared
inline constexpr const char* kSound = "soundd";  ///< flag: true = sound off
inline constexpr const char* kCt = "ct";         ///< real: start-up value, 1800
inline constexpr const char* kSh = "sh";         ///< integer
inline constexpr const char* kSw = "sw";         ///< integer
inline constexpr const char* kSsh = "ssh";       ///< real
inline constexpr const char* kSsw = "ssw";       ///< real
inline constexpr const char* kHhhh = "hhhh";     ///< real
inline constexpr const char* kHhhhh = "hhhhh";   ///< real
inline constexpr const char* kPad = "pad";       ///< real
inline constexpr const char* kPs = "ps";         ///< real
}  // namespace savekeys

/// "stage" followed by N: the cleared mark of stage N (integer, only 1 is written).
[[nodiscard]] std::string stageKey(int stage);
/// "stage" followed by N and "s": the best star count of stage N (integer 0..3).
[[nodiscard]] std::string stageStarsKey(int stage);

/// The start-up measurements as they are stored, in the order they are written.
struct StoredMetrics {
    std::int32_t sh = 0;
    std::int32_t sw = 0;
    double ssh = 0;
    double ssw = 0;
    double hhhh = 0;
    double hhhhh = 0;
    double pad = 0;
    double ps = 0;
};

/// The game's persisted progress: a view over the platform's record named by the
/// application's ID. Cheap to copy; every copy within a launch reaches the same record.
/// The record itself is owned by the platform's storage and outlives every screen.
/// Event thread only.
///
/// Reads: a missing key reads as the default of the reader's type (0, false, NaN). A key
/// that holds a value of another type is converted to the reader's type: a real read as an
/// integer is truncated toward zero (NaN and infinities read 0, the rest is clamped to the
/// integer range), a flag reads 1 or 0 (1.0 or 0.0 as a real), and a number read as a flag
/// is true unless it is 0 (or NaN). The game writes every key with one type only, so this
/// only meets a file that was edited or damaged by hand.
class SaveRecord {
public:
    /// Opens the record by the application's ID (the platform's, else the build setting).
    [[nodiscard]] static SaveRecord open(Context& context);
    explicit SaveRecord(platform::Record& record) : record_(&record) {}

    [[nodiscard]] std::int32_t readInt(const std::string& key) const;
    [[nodiscard]] bool readFlag(const std::string& key) const;
    [[nodiscard]] double readReal(const std::string& key) const;

    void writeInt(const std::string& key, std::int32_t value);
    void writeReal(const std::string& key, double value);
    void writeFlag(const std::string& key, bool value);
    /// Writes the record through to storage.
    void flush();

    /// The clear update of stage N with the run's star count: the best stars (when the
    /// stored value is 0 or lower than `stars`), `best` (when lower than N), then the
    /// cleared mark; each write is flushed at once. Neither the stars nor `best` ever go
    /// down, whatever type they were stored with (a real 0.5 stars is not replaced by 0). A stage
    /// outside 1..40 or a star count outside 0..3 is a caller's mistake: reported on stderr,
    /// nothing is written.
    void recordStageClear(int stage, int stars);

    /// The title's sound switch: flips `soundd`, flushes, and returns the new flag
    /// (true = sound off).
    bool toggleSound();

    /// The start-up writes of every launch: `ct` = 1800 (and a flush) unless it holds 1 or
    /// more, then the eight measurements in their order and one flush.
    void writeStartupMetrics(const StoredMetrics& metrics);

    [[nodiscard]] platform::Record& record() const { return *record_; }

private:
    platform::Record* record_;
};

}  // namespace game
