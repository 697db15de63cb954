// SPDX-License-Identifier: MIT
#include "main/runner/script.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>

#include "game/app/app_root.hpp"
#include "platform/store/file_record.hpp"

namespace runner {

namespace {

const std::vector<std::string> kCommands = {
    "tick",      "ms",          "press",  "move",       "release",  "tap",   "drag",  "click",
    "pressclip", "releaseclip", "key",    "deactivate", "activate", "web",   "sound", "seed",
    "device",    "clock",       "record", "state",      "expect",   "until", "start", "goto"};

// Commands that set up the device or the backend and need no game yet.
bool configures(const Command& c) {
    const auto& w = c.words;
    return w[0] == "seed" || w[0] == "device" || w[0] == "clock" ||
           (w[0] == "record" && w.size() > 1 && w[1] == "load") ||
           (w[0] == "sound" && w.size() > 1 && w[1] == "duration");
}

std::string joined(const std::vector<std::string>& words, const char* separator = ", ") {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : separator) + w;
    return out;
}

// The words after the command, as they were written.
std::string argsOf(const std::vector<std::string>& w) {
    return joined({w.begin() + 1, w.end()}, " ");
}

std::optional<long long> whole(std::string_view s) {
    long long v = 0;
    if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::uint64_t> unsignedWhole(std::string_view s) {
    std::uint64_t v = 0;
    if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> number(std::string_view s) {
    double v = 0;
    if (s.empty() || s.front() == '+') return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// The words of a line and the text after its first two words.
Command split(std::string_view line, int number) {
    Command c;
    c.line = number;
    std::size_t i = 0, wordsSeen = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        if (wordsSeen == 2) c.rest = trim(line.substr(i));
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        c.words.emplace_back(line.substr(i, j - i));
        ++wordsSeen;
        i = j;
    }
    return c;
}

std::string valueText(const platform::Value& v) {
    if (auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) {
        auto t = platform::headless::jsonReal(*d);
        if (!t.empty() && t.front() == '"') t = t.substr(1, t.size() - 2);
        return t;
    }
    return std::get<bool>(v) ? "true" : "false";
}

// What is wrong with a command's arguments, or nothing.
std::optional<std::string> check(const Command& c) {
    const auto& w = c.words;
    const std::string& cmd = w[0];
    std::size_t n = w.size() - 1;
    auto q = [](const std::string& s) { return "'" + s + "'"; };
    auto count = [&](std::size_t want, const std::string& what) -> std::optional<std::string> {
        if (n == want) return std::nullopt;
        return q(cmd) + " needs " + what + ", got " +
               (n == 0 ? std::string("nothing") : q(argsOf(w)));
    };
    auto numbers = [&](std::size_t from, std::size_t k,
                       const std::string& what) -> std::optional<std::string> {
        for (std::size_t i = from; i < from + k; ++i) {
            if (!number(w[i])) return q(cmd) + " needs " + what + ", got " + q(w[i]);
        }
        return std::nullopt;
    };
    auto id = [&](std::size_t i, const std::string& what) -> std::optional<std::string> {
        if (w[i] == "last" || (whole(w[i]) && *whole(w[i]) > 0)) return std::nullopt;
        return q(cmd) + " needs " + what + " (a number or 'last'), got " + q(w[i]);
    };

    if (cmd == "tick") {
        if (n != 1 || !whole(w[1])) {
            return q(cmd) + " needs a whole number of ticks, got " +
                   (n == 0 ? std::string("nothing") : q(argsOf(w)));
        }
        return std::nullopt;
    }
    if (cmd == "ms") {
        if (n != 1 || !number(w[1]) || *number(w[1]) < 0) {
            return q(cmd) + " needs a number of milliseconds (0 or more), got " +
                   (n == 0 ? std::string("nothing") : q(argsOf(w)));
        }
        return std::nullopt;
    }
    if (cmd == "press" || cmd == "move" || cmd == "release" || cmd == "tap") {
        if (auto e = count(2, "stage coordinates X Y")) return e;
        return numbers(1, 2, "stage coordinates X Y");
    }
    if (cmd == "drag") {
        if (auto e = count(5, "X1 Y1 X2 Y2 TICKS")) return e;
        if (auto e = numbers(1, 4, "stage coordinates X1 Y1 X2 Y2")) return e;
        if (!whole(w[5]) || *whole(w[5]) < 1) {
            return q(cmd) + " needs a whole number of ticks (1 or more) last, got " + q(w[5]);
        }
        return std::nullopt;
    }
    if (cmd == "click" || cmd == "pressclip" || cmd == "releaseclip") {
        return count(1, "a clip path (for example game1/pauseBtn)");
    }
    if (cmd == "key") {
        if (n < 1 || n > 2 || (w[1] != "back" && w[1] != "other")) {
            return q(cmd) + " needs 'back' or 'other' (and optionally a key code), got " +
                   (n == 0 ? std::string("nothing") : q(argsOf(w)));
        }
        if (n == 2 && !whole(w[2])) return q(cmd) + " needs a whole key code, got " + q(w[2]);
        return std::nullopt;
    }
    if (cmd == "activate" || cmd == "deactivate" || cmd == "start") {
        return count(0, "nothing after it");
    }
    if (cmd == "web") {
        if (n >= 1 && (w[1] == "complete" || w[1] == "error")) {
            if (n != 2) return q("web " + w[1]) + " needs a view id or 'last'";
            return id(2, "a view id");
        }
        if (n >= 1 && w[1] == "goto") {
            if (n != 3) return q("web goto") + " needs a view id or 'last', then a URL";
            return id(2, "a view id");
        }
        return q(cmd) + " needs 'complete ID', 'error ID' or 'goto ID URL'";
    }
    if (cmd == "sound") {
        if (n == 2 && w[1] == "complete") return std::nullopt;
        if (n == 3 && w[1] == "duration") {
            if (!number(w[3]) || *number(w[3]) < 0) {
                return q("sound duration") + " needs a number of milliseconds, got " + q(w[3]);
            }
            return std::nullopt;
        }
        return q(cmd) + " needs 'complete ID|NAME' or 'duration NAME MS'";
    }
    if (cmd == "seed") {
        if (n != 1 || !unsignedWhole(w[1])) {
            return q(cmd) + " needs a whole number, got " +
                   (n == 0 ? std::string("nothing") : q(argsOf(w)));
        }
        return std::nullopt;
    }
    if (cmd == "device") {
        if (n >= 1 && (w[1] == "visible" || w[1] == "resolution" || w[1] == "stage")) {
            if (n != 3) return q("device " + w[1]) + " needs a width and a height";
            for (int i : {2, 3}) {
                if (!number(w[i]) || *number(w[i]) < 0) {
                    return q("device " + w[1]) + " needs a width and a height (0 or more), got " +
                           q(w[i]);
                }
            }
            return std::nullopt;
        }
        if (n >= 1 && w[1] == "maker") return std::nullopt;
        if (n == 2 && w[1] == "webviews" && (w[2] == "on" || w[2] == "off")) return std::nullopt;
        return q(cmd) + " needs 'visible W H', 'resolution W H', 'stage W H', 'maker TEXT' or " +
               "'webviews on|off'";
    }
    if (cmd == "clock") {
        if (n != 1 || !whole(w[1])) {
            return q(cmd) + " needs milliseconds since 1970 (a whole number), got " +
                   (n == 0 ? std::string("nothing") : q(argsOf(w)));
        }
        return std::nullopt;
    }
    if (cmd == "record") {
        if (n == 2 && (w[1] == "load" || w[1] == "save")) return std::nullopt;
        return q(cmd) + " needs 'load FILE' or 'save FILE'";
    }
    if (cmd == "state") {
        if (n == 0 || (n == 1 && w[1] == "tree")) return std::nullopt;
        return q(cmd) + " takes nothing or 'tree', got " + q(argsOf(w));
    }
    if (cmd == "goto") {
        if (n != 1 || !game::AppRoot::isScreenLabel(w[1])) {
            return q(cmd) + " needs a screen label (title, colection, colection2, game1 to " +
                   "game40, failed, result), got " +
                   (n == 0 ? std::string("nothing") : q(argsOf(w)));
        }
        return std::nullopt;
    }
    if (cmd == "until") {
        if (n != 3 || w[1] != "label" || !whole(w[3])) {
            return q(cmd) + " needs 'label NAME MAXTICKS'";
        }
        return std::nullopt;
    }
    if (cmd == "expect") {
        if (n < 2) return q(cmd) + " needs a field or clip path and a value";
        const std::string& f = w[1];
        if (f == "record") {
            if (n != 3 && n != 4) return q("expect record") + " needs KEY VALUE or KEY TYPE VALUE";
            if (n == 4 && w[3] != "int" && w[3] != "real" && w[3] != "bool") {
                return q("expect record") + " needs the type int, real or bool, got " + q(w[3]);
            }
            return std::nullopt;
        }
        if (f == "playing") {
            if (n != 3 || !whole(w[3]))
                return q("expect playing") + " needs a sound name and a count";
            return std::nullopt;
        }
        if (f == "result_stage" || f == "link") return std::nullopt;  // free text
        if (n != 2) return q("expect " + f) + " needs one value, got " + q(c.rest);
        if (f == "flag" || f == "hitw" || f == "result_score" || f == "views" || f == "links" ||
            f == "leaks" || f == "tick" || f == "flushes") {
            if (!whole(w[2])) return q("expect " + f) + " needs a whole number, got " + q(w[2]);
        }
        if ((f == "cmw" || f == "ambient" || f == "quit") && w[2] != "true" && w[2] != "false") {
            return q("expect " + f) + " needs true or false, got " + q(w[2]);
        }
        if (f == "volume" && !number(w[2])) {
            return q("expect volume") + " needs a number, got " + q(w[2]);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

const std::vector<std::string>& commandNames() {
    return kCommands;
}

Script parseScript(std::string_view text, std::string name) {
    Script script;
    script.name = std::move(name);
    int number = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++number;
        // A comment starts at '#' at the start of a line or after a blank.
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                line = line.substr(0, i);
                break;
            }
        }
        Command c = split(line, number);
        if (c.words.empty()) continue;
        auto where = script.name + ":" + std::to_string(number) + ": ";
        if (std::find(kCommands.begin(), kCommands.end(), c.words[0]) == kCommands.end()) {
            script.error = where + "unknown command '" + c.words[0] + "' (expected one of " +
                           joined(kCommands) + ")";
            return script;
        }
        if (auto e = check(c)) {
            script.error = where + *e;
            return script;
        }
        script.commands.push_back(std::move(c));
    }
    return script;
}

Outcome ScriptRunner::run(const Script& script) {
    if (script.error) {
        err_ << *script.error << "\n";
        return Outcome::BadScript;
    }
    for (const auto& c : script.commands) {
        if (!runCommand(c, script.name)) return Outcome::Failed;
        if (session_.quitRequested()) return Outcome::Done;
    }
    return Outcome::Done;
}

bool ScriptRunner::fail(const Command& c, const std::string& message) {
    err_ << name_ << ":" << c.line << ": " << message << "\n";
    return false;
}

void ScriptRunner::ensureStarted() {
    if (!session_.started()) session_.start();
}

bool ScriptRunner::runCommand(const Command& c, const std::string& scriptName) {
    name_ = scriptName;
    auto& backend = session_.backend();
    const auto& w = c.words;
    const std::string& cmd = w[0];
    if (!configures(c)) ensureStarted();
    if (session_.quitRequested()) return true;
    auto num = [&](std::size_t i) { return *number(w[i]); };

    if (cmd == "tick") {
        session_.advanceTicks(*whole(w[1]));
    } else if (cmd == "ms") {
        session_.advanceMs(num(1));
    } else if (cmd == "press") {
        session_.pointerDown(num(1), num(2));
    } else if (cmd == "move") {
        session_.pointerMove(num(1), num(2));
    } else if (cmd == "release") {
        session_.pointerUp(num(1), num(2));
    } else if (cmd == "tap") {
        session_.pointerDown(num(1), num(2));
        session_.pointerUp(num(1), num(2));
    } else if (cmd == "drag") {
        double x1 = num(1), y1 = num(2), x2 = num(3), y2 = num(4);
        long long steps = *whole(w[5]);
        session_.pointerDown(x1, y1);
        for (long long i = 1; i <= steps && !session_.quitRequested(); ++i) {
            double f = static_cast<double>(i) / static_cast<double>(steps);
            session_.pointerMove(x1 + (x2 - x1) * f, y1 + (y2 - y1) * f);
            session_.advanceTicks(1);
        }
        session_.pointerUp(x2, y2);
    } else if (cmd == "click" || cmd == "pressclip" || cmd == "releaseclip") {
        auto error = cmd == "click"       ? session_.clickClip(w[1])
                     : cmd == "pressclip" ? session_.pressClip(w[1])
                                          : session_.releaseClip(w[1]);
        if (error) return fail(c, *error);
    } else if (cmd == "key") {
        int code = w.size() > 2 ? static_cast<int>(*whole(w[2])) : 0;
        session_.key(w[1] == "back" ? platform::Key::Back : platform::Key::Other, code);
    } else if (cmd == "activate") {
        session_.activate();
    } else if (cmd == "deactivate") {
        session_.deactivate();
    } else if (cmd == "start") {
        // Started above.
    } else if (cmd == "web") {
        platform::ViewId view = 0;
        if (w[2] == "last") {
            auto last = backend.lastOpenView();
            if (!last) return fail(c, "no web view is open");
            view = *last;
        } else {
            view = static_cast<platform::ViewId>(*whole(w[2]));
        }
        bool sent = w[1] == "complete" ? session_.webLoadComplete(view)
                    : w[1] == "error"  ? session_.webLoadError(view)
                                       : session_.webLocationChange(view, w[3]).has_value();
        if (!sent) return fail(c, "web view " + std::to_string(view) + " is not open");
    } else if (cmd == "sound") {
        if (w[1] == "duration") {
            backend.setSoundDuration(w[2], num(3));
            return true;
        }
        platform::PlaybackId id = 0;
        if (auto n = whole(w[2])) {
            id = static_cast<platform::PlaybackId>(*n);
        } else {
            for (const auto& [pid, p] : backend.playbacks()) {
                if (lower(p.sound) == lower(w[2])) id = pid;
            }
            if (id == 0) return fail(c, "no '" + w[2] + "' playback is playing");
        }
        if (!session_.completePlayback(id)) {
            return fail(c, "playback " + std::to_string(id) + " is not playing");
        }
    } else if (cmd == "seed") {
        backend.setSeed(*unsignedWhole(w[1]));
    } else if (cmd == "device") {
        if (w[1] == "maker") {
            backend.setMaker(c.rest);
        } else if (w[1] == "webviews") {
            backend.setWebViewsAvailable(w[2] == "on");
        } else {
            platform::Size size{num(2), num(3)};
            if (w[1] == "visible") backend.setVisibleBounds(size);
            if (w[1] == "resolution") backend.setResolution(size);
            if (w[1] == "stage") backend.setStageSize(size);
        }
    } else if (cmd == "clock") {
        backend.setStartEpochMs(*whole(w[1]) -
                                static_cast<std::int64_t>(std::trunc(session_.nowMs())));
    } else if (cmd == "record") {
        auto error = w[1] == "load" ? backend.loadRecord(backend.appId(), w[2])
                                    : backend.saveRecord(backend.appId(), w[2]);
        if (error) return fail(c, "record " + w[1] + " " + w[2] + ": " + *error);
    } else if (cmd == "state") {
        auto& trace = backend.trace();
        trace.write(trace.line("state").raw("state", traceJson(session_.state(w.size() > 1))));
    } else if (cmd == "goto") {
        session_.gotoLabel(w[1]);
    } else if (cmd == "until") {
        long long max = *whole(w[3]);
        if (!session_.runUntilLabel(w[2], max)) {
            if (session_.quitRequested()) return true;
            return fail(c, "label '" + w[2] + "' not reached within " + std::to_string(max) +
                               " ticks (the screen is '" + session_.label() + "')");
        }
    } else if (cmd == "expect") {
        return expect(c);
    }
    return true;
}

bool ScriptRunner::expect(const Command& c) {
    const auto& w = c.words;
    const std::string& f = w[1];
    auto& backend = session_.backend();
    auto* root = session_.root();
    auto compare = [&](const std::string& what, const std::string& got, const std::string& want) {
        if (got == want) return true;
        return fail(c, "expected " + what + " '" + want + "', got '" + got + "'");
    };
    auto flagText = [](bool b) { return std::string(b ? "true" : "false"); };
    if (f == "label") return compare("label", session_.label(), w[2]);
    if (f == "flag" || f == "hitw" || f == "result_score" || f == "cmw" || f == "result_stage") {
        if (!root) return fail(c, "the root has no run state");
        if (f == "flag") return compare(f, std::to_string(root->flag), w[2]);
        if (f == "hitw") return compare(f, std::to_string(root->hitw), w[2]);
        if (f == "result_score") return compare(f, std::to_string(root->result_score), w[2]);
        if (f == "cmw") return compare(f, flagText(root->cmw), w[2]);
        return compare(f, root->result_stage, c.rest);
    }
    if (f == "record") {
        const std::string& key = w[2];
        std::optional<platform::Value> value;
        auto it = backend.records().find(backend.appId());
        if (it != backend.records().end()) {
            auto v = it->second->values().find(key);
            if (v != it->second->values().end()) value = v->second;
        }
        std::string got = value ? valueText(*value) : "missing";
        if (w.size() == 5) {
            std::string gotTyped =
                value ? std::string(platform::store::typeName(*value)) + " " + got : got;
            return compare("record " + key, gotTyped, w[3] + " " + w[4]);
        }
        return compare("record " + key, got, w[3]);
    }
    if (f == "volume") {
        if (backend.masterVolume() == *number(w[2])) return true;
        return fail(c, "expected volume " + w[2] + ", got " +
                           platform::headless::jsonReal(backend.masterVolume()));
    }
    if (f == "ambient") return compare(f, flagText(backend.ambientMode()), w[2]);
    if (f == "quit") return compare(f, flagText(backend.quitRequested()), w[2]);
    if (f == "views")
        return compare("open views", std::to_string(backend.openWebViews().size()), w[2]);
    if (f == "links") return compare("links", std::to_string(backend.links().size()), w[2]);
    if (f == "link") {
        return compare("last link", backend.links().empty() ? "" : backend.links().back().url,
                       c.rest);
    }
    if (f == "leaks") return compare(f, std::to_string(session_.leaks().size()), w[2]);
    if (f == "tick") return compare(f, std::to_string(session_.ticks()), w[2]);
    if (f == "flushes") {
        auto it = backend.records().find(backend.appId());
        int n = it == backend.records().end() ? 0 : it->second->flushCount();
        return compare(f, std::to_string(n), w[2]);
    }
    if (f == "playing") {
        int n = 0;
        for (const auto& [id, p] : backend.playbacks()) n += lower(p.sound) == lower(w[2]) ? 1 : 0;
        return compare("playbacks of " + w[2], std::to_string(n), w[3]);
    }
    // A clip path: exists, missing, visible, hidden, a frame number or a label.
    const clip::Clip* r = session_.scene().root();
    const clip::Clip* clip = r ? r->find(f) : nullptr;
    const std::string& want = w[2];
    if (want == "missing") {
        if (!clip) return true;
        return fail(c, "expected no clip at '" + f + "', found one (" + clip->def().id + ")");
    }
    if (!clip) return fail(c, "no clip at '" + f + "' (the screen is '" + session_.label() + "')");
    if (want == "exists") return true;
    if (want == "visible" || want == "hidden") {
        return compare(f, clip->visible() ? "visible" : "hidden", want);
    }
    if (whole(want)) return compare(f + " frame", std::to_string(clip->currentFrame()), want);
    return compare(f + " label", clip->currentLabel().value_or(""), want);
}

}  // namespace runner
