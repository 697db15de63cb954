// SPDX-License-Identifier: MIT
#pragma once

// The headless runner's script: one command per line, checked as a whole before
// anything runs, then played on a session. See docs/runner.md.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/runner/session.hpp"

namespace runner {

/// Exit codes of a script run.
enum class Outcome {
    Done = 0,      ///< every line ran (or the game quit)
    Failed = 1,    ///< an `expect` or `until` failed, or an action could not be carried out
    BadScript = 2  ///< a line is not a valid command; nothing ran
};

/// One script line: its number, the command and its words. `rest` is the text after
/// the command word(s) that take free text (`device maker`, `expect result_stage`).
struct Command {
    int line = 0;
    std::vector<std::string> words;
    std::string rest;
};

/// A checked script, or the first bad line as "name:7: what was expected".
struct Script {
    std::string name;
    std::vector<Command> commands;
    std::optional<std::string> error;
};

/// Splits and checks every line. `#` starts a comment at the start of a line or
/// after a space.
[[nodiscard]] Script parseScript(std::string_view text, std::string name);

/// The command words, in the order of the command table.
[[nodiscard]] const std::vector<std::string>& commandNames();

/// One way of writing a command (or an `expect` field): its words, its arguments and
/// its help line, as `--help` and docs/runner.md show them.
struct CommandForm {
    std::string usage;
    std::string help;
};
/// Every form of every command, in table order.
[[nodiscard]] std::vector<CommandForm> commandForms();
/// Every field of `expect`, in table order.
[[nodiscard]] std::vector<CommandForm> expectForms();
/// Both tables as Markdown, as docs/runner.md holds them.
[[nodiscard]] std::string commandTablesMarkdown();
/// Both tables as plain text for `--help`.
[[nodiscard]] std::string commandTablesText();

/// Ranges of the numbers a script may hold; a number outside is a bad line.
inline constexpr long long kMaxScriptTicks = 10'000'000;       ///< about 46 hours at 60/s
inline constexpr double kMaxScriptMs = 100'000'000;            ///< about 28 hours
inline constexpr double kMaxCoordinate = 100'000;              ///< stage units either way
inline constexpr double kMaxDeviceSize = 100'000;              ///< screen width or height
inline constexpr long long kMaxClockMs = 253'402'300'799'999;  ///< 9999-12-31 23:59:59.999 UTC

/// Plays a checked script on a session. Lines before the first command that needs the
/// game (seed, device, clock, record, sound duration) configure it; that command
/// starts it. Messages go to `err` as "name:line: ...". Event thread.
class ScriptRunner {
public:
    ScriptRunner(Session& session, std::ostream& err) : session_(session), err_(err) {}

    /// Runs every command of a script whose `error` is empty.
    Outcome run(const Script& script);
    /// Runs one command; false (with the message written) when it failed.
    bool runCommand(const Command& command, const std::string& scriptName);

    /// Writes "name:line: message" and returns false.
    bool fail(const Command& c, const std::string& message);
    [[nodiscard]] Session& session() { return session_; }

private:
    void ensureStarted();

    Session& session_;
    std::ostream& err_;
    std::string name_;
};

}  // namespace runner
