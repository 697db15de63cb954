// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace platform::headless {

/// One trace line under construction: `{"t":12,"ev":"nav",...}`. Fields keep the
/// order in which they are added, so a line is the same bytes on every run.
class TraceLine {
public:
    TraceLine(long long tick, std::string_view ev);

    TraceLine& text(std::string_view key, std::string_view value);
    TraceLine& integer(std::string_view key, long long value);
    /// Shortest text that reads back to the same double; NaN is the string "NaN",
    /// infinities "Infinity" and "-Infinity" (JSON has no numbers for them).
    TraceLine& real(std::string_view key, double value);
    TraceLine& flag(std::string_view key, bool value);
    TraceLine& null(std::string_view key);
    /// A value that is already JSON text.
    TraceLine& raw(std::string_view key, std::string_view json);

    /// The finished line, without a newline.
    [[nodiscard]] std::string str() const { return body_ + "}"; }

private:
    void key(std::string_view k);
    std::string body_;
};

/// A JSON string literal of `text`, quotes included. Valid UTF-8 passes through; each
/// byte that is not part of a valid UTF-8 sequence becomes U+FFFD, so a line is always
/// valid UTF-8 whatever a script or a page handed in.
[[nodiscard]] std::string jsonString(std::string_view text);
/// The number as TraceLine::real writes it.
[[nodiscard]] std::string jsonReal(double value);

/// The list of trace lines of one run, optionally streamed as they come.
/// Event thread only.
class Trace {
public:
    /// Tick number stamped on every line from now on.
    void setTick(long long tick) { tick_ = tick; }
    [[nodiscard]] long long tick() const { return tick_; }

    /// Starts a line stamped with the current tick.
    [[nodiscard]] TraceLine line(std::string_view ev) const { return TraceLine(tick_, ev); }
    void write(const TraceLine& line);

    /// Lines written so far (muted ones not counted), kept or not.
    [[nodiscard]] std::size_t written() const { return written_; }
    /// Every line so far, oldest first.
    [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
    /// Every line so far, each followed by a newline.
    [[nodiscard]] std::string text() const;
    /// Lines written from now on also go to `out` (null: none). Not owned.
    void streamTo(std::ostream* out) { out_ = out; }
    /// Whether lines are kept in memory (default true; a long replay may turn it off).
    void keepLines(bool keep) { keep_ = keep; }
    /// While muted, lines are dropped (the session mutes the teardown of the game).
    void mute(bool muted) { muted_ = muted; }

private:
    long long tick_ = 0;
    std::size_t written_ = 0;
    std::vector<std::string> lines_;
    std::ostream* out_ = nullptr;
    bool keep_ = true;
    bool muted_ = false;
};

}  // namespace platform::headless
