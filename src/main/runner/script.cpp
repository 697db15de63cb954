// SPDX-License-Identifier: MIT
#include "main/runner/script.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <ostream>

#include "game/app/app_root.hpp"
#include "platform/store/file_record.hpp"

namespace runner {

namespace {

using Problem = std::optional<std::string>;

std::string joined(const std::vector<std::string>& words, const char* separator = ", ") {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : separator) + w;
    return out;
}

std::string q(const std::string& s) {
    return "'" + s + "'";
}

// The words after the first `skip` words, as they were written, or "nothing".
std::string given(const Command& c, std::size_t skip = 1) {
    if (c.words.size() <= skip) return "nothing";
    return q(joined({c.words.begin() + static_cast<long>(skip), c.words.end()}, " "));
}

std::optional<long long> whole(std::string_view s) {
    long long v = 0;
    if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<long long> wholeIn(std::string_view s, long long lo, long long hi) {
    auto v = whole(s);
    if (!v || *v < lo || *v > hi) return std::nullopt;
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

std::optional<double> numberIn(std::string_view s, double lo, double hi) {
    auto v = number(s);
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
}

std::string numText(double v) {
    auto t = platform::headless::jsonReal(v);
    if (!t.empty() && t.front() == '"') t = t.substr(1, t.size() - 2);
    return t;
}

// A limit as a plain whole number (100000000, not 1e+08).
std::string limitText(double v) {
    return std::to_string(static_cast<long long>(v));
}

const std::string kTicks = "a whole number of ticks from 0 to " + std::to_string(kMaxScriptTicks);
const std::string kCoords =
    "stage coordinates from -" + limitText(kMaxCoordinate) + " to " + limitText(kMaxCoordinate);
const std::string kViewId = "a view id (a whole number from 1, or 'last')";
constexpr long long kMaxId = 2'147'483'647;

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
    if (auto* d = std::get_if<double>(&v)) return numText(*d);
    return std::get<bool>(v) ? "true" : "false";
}

// ---- checks shared by the table's rows

Problem needsNothing(const Command& c) {
    if (c.words.size() == 1) return std::nullopt;
    return q(c.words[0]) + " needs nothing after it, got " + given(c);
}

Problem coordinates(const Command& c, std::size_t from, std::size_t count) {
    if (c.words.size() != from + count)
        return q(c.words[0]) + " needs " + kCoords + ", got " + given(c);
    for (std::size_t i = from; i < from + count; ++i) {
        if (!numberIn(c.words[i], -kMaxCoordinate, kMaxCoordinate))
            return q(c.words[0]) + " needs " + kCoords + ", got " + q(c.words[i]);
    }
    return std::nullopt;
}

Problem onePath(const Command& c) {
    if (c.words.size() == 2) return std::nullopt;
    return q(c.words[0]) + " needs a clip path (for example game1/pauseBtn), got " + given(c);
}

Problem viewId(const Command& c, std::size_t i, const std::string& what) {
    if (c.words[i] == "last" || wholeIn(c.words[i], 1, kMaxId)) return std::nullopt;
    return q(what) + " needs " + kViewId + ", got " + q(c.words[i]);
}

// A clip at a path from the root, or the error.
const clip::Clip* clipAt(Session& s, const std::string& path, std::string& error) {
    const clip::Clip* root = s.scene().root();
    const clip::Clip* clip = root ? root->find(path) : nullptr;
    if (!clip) error = "no clip at '" + path + "' (the screen is '" + s.label() + "')";
    return clip;
}

// The web view a command names, or the error.
const platform::headless::WebView* viewOf(Session& s, const std::string& word, std::string& error) {
    auto& backend = s.backend();
    platform::ViewId id = 0;
    if (word == "last") {
        auto last = backend.lastOpenView();
        if (!last) {
            error = "no web view is open";
            return nullptr;
        }
        id = *last;
    } else {
        id = static_cast<platform::ViewId>(*whole(word));
    }
    for (const auto* v : backend.openWebViews()) {
        if (v->id == id) return v;
    }
    error = "web view " + std::to_string(id) + " is not open";
    return nullptr;
}

// ---- the command table

struct Row {
    std::string name;
    std::vector<CommandForm> forms;
    /// Sets up the device or the backend only: runs before the game starts.
    std::function<bool(const Command&)> configures;
    std::function<Problem(const Command&)> check;
    std::function<bool(ScriptRunner&, const Command&)> run;
};

bool never(const Command&) {
    return false;
}
bool always(const Command&) {
    return true;
}

bool runExpect(ScriptRunner& r, const Command& c);
Problem checkExpect(const Command& c);

const std::vector<Row>& table() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> t;
        auto num = [](const Command& c, std::size_t i) { return *number(c.words[i]); };

        t.push_back({"tick",
                     {{"tick N", "run N ticks"}},
                     never,
                     [](const Command& c) -> Problem {
                         if (c.words.size() == 2 && wholeIn(c.words[1], 0, kMaxScriptTicks))
                             return std::nullopt;
                         return "'tick' needs " + kTicks + ", got " + given(c);
                     },
                     [](ScriptRunner& r, const Command& c) {
                         r.session().advanceTicks(*whole(c.words[1]));
                         return true;
                     }});
        t.push_back(
            {"ms",
             {{"ms N",
               "move the clock on by N ms: every tick that falls due, then the clock to the exact "
               "time"}},
             never,
             [](const Command& c) -> Problem {
                 if (c.words.size() == 2 && numberIn(c.words[1], 0, kMaxScriptMs))
                     return std::nullopt;
                 return "'ms' needs a number of milliseconds from 0 to " + limitText(kMaxScriptMs) +
                        ", got " + given(c);
             },
             [num](ScriptRunner& r, const Command& c) {
                 r.session().advanceMs(num(c, 1));
                 return true;
             }});
        t.push_back({"until",
                     {{"until label NAME MAXTICKS",
                       "tick until AppRoot shows label NAME; fails after MAXTICKS ticks"}},
                     never,
                     [](const Command& c) -> Problem {
                         if (c.words.size() != 4 || c.words[1] != "label")
                             return std::string("'until' needs 'label NAME MAXTICKS'");
                         if (!wholeIn(c.words[3], 0, kMaxScriptTicks))
                             return "'until' needs " + kTicks + " last, got " + q(c.words[3]);
                         return std::nullopt;
                     },
                     [](ScriptRunner& r, const Command& c) {
                         long long max = *whole(c.words[3]);
                         auto& s = r.session();
                         if (s.runUntilLabel(c.words[2], max) || s.quitRequested()) return true;
                         return r.fail(c, "label '" + c.words[2] + "' not reached within " +
                                              std::to_string(max) + " ticks (the screen is '" +
                                              s.label() + "')");
                     }});
        t.push_back({"goto",
                     {{"goto LABEL",
                       "AppRoot goes straight to a screen label (`game7`, `title`, ...), skipping "
                       "the boot and the menus; replays start a stage this way"}},
                     never,
                     [](const Command& c) -> Problem {
                         if (c.words.size() == 2 && game::AppRoot::isScreenLabel(c.words[1]))
                             return std::nullopt;
                         return "'goto' needs a screen label (title, colection, colection2, game1 "
                                "to game40, failed, result), got " +
                                given(c);
                     },
                     [](ScriptRunner& r, const Command& c) {
                         r.session().gotoLabel(c.words[1]);
                         return true;
                     }});
        auto pointer = [&](const char* name, const char* help,
                           void (Session::*act)(double, double)) {
            t.push_back({name,
                         {{std::string(name) + " X Y", help}},
                         never,
                         [](const Command& c) { return coordinates(c, 1, 2); },
                         [num, act](ScriptRunner& r, const Command& c) {
                             (r.session().*act)(num(c, 1), num(c, 2));
                             return true;
                         }});
        };
        pointer("press", "the finger down at stage coordinates (640 × 960, y down)",
                &Session::pointerDown);
        pointer("move", "the finger moves to stage coordinates", &Session::pointerMove);
        pointer("release", "the finger up at stage coordinates", &Session::pointerUp);
        t.push_back({"tap",
                     {{"tap X Y", "press and release at one point"}},
                     never,
                     [](const Command& c) { return coordinates(c, 1, 2); },
                     [num](ScriptRunner& r, const Command& c) {
                         r.session().pointerDown(num(c, 1), num(c, 2));
                         r.session().pointerUp(num(c, 1), num(c, 2));
                         return true;
                     }});
        t.push_back(
            {"drag",
             {{"drag X1 Y1 X2 Y2 TICKS",
               "press at the first point; then TICKS times: move one step on the straight line, "
               "run a tick; release at the second point"}},
             never,
             [](const Command& c) -> Problem {
                 if (c.words.size() != 6)
                     return std::string("'drag' needs X1 Y1 X2 Y2 TICKS, got ") + given(c);
                 for (std::size_t i = 1; i <= 4; ++i) {
                     if (!numberIn(c.words[i], -kMaxCoordinate, kMaxCoordinate))
                         return "'drag' needs " + kCoords + ", got " + q(c.words[i]);
                 }
                 if (!wholeIn(c.words[5], 1, kMaxScriptTicks))
                     return "'drag' needs a whole number of ticks from 1 to " +
                            std::to_string(kMaxScriptTicks) + " last, got " + q(c.words[5]);
                 return std::nullopt;
             },
             [num](ScriptRunner& r, const Command& c) {
                 auto& s = r.session();
                 double x1 = num(c, 1), y1 = num(c, 2), x2 = num(c, 3), y2 = num(c, 4);
                 long long steps = *whole(c.words[5]);
                 s.pointerDown(x1, y1);
                 for (long long i = 1; i <= steps && !s.quitRequested(); ++i) {
                     double f = static_cast<double>(i) / static_cast<double>(steps);
                     s.pointerMove(x1 + (x2 - x1) * f, y1 + (y2 - y1) * f);
                     s.advanceTicks(1);
                 }
                 s.pointerUp(x2, y2);
                 return true;
             }});
        auto onClip = [&](const char* name, const char* usage, const char* help,
                          std::optional<std::string> (Session::*act)(std::string_view)) {
            t.push_back(
                {name, {{usage, help}}, never, onePath, [act](ScriptRunner& r, const Command& c) {
                     if (auto error = (r.session().*act)(c.words[1])) return r.fail(c, *error);
                     return true;
                 }});
        };
        onClip("click", "click PATH",
               "press and release on the clip at PATH from the root (`title/startBtn`, "
               "`game3/pauseBtn`, `cm/cmwind_btn`)",
               &Session::clickClip);
        onClip("pressclip", "pressclip PATH", "only the press on that clip", &Session::pressClip);
        onClip("releaseclip", "releaseclip PATH", "only the release on that clip",
               &Session::releaseClip);
        t.push_back(
            {"tapnothing",
             {{"tapnothing PATH",
               "tap the middle of the clip's bounds, whatever covers it, and fail unless the tap "
               "changed nothing: no trace line, the same screen and run state"}},
             never,
             onePath,
             [](ScriptRunner& r, const Command& c) {
                 auto& s = r.session();
                 std::string error;
                 const clip::Clip* clip = clipAt(s, c.words[1], error);
                 if (!clip) return r.fail(c, error);
                 base::Rect b = clip->worldBounds();
                 if (b.empty()) return r.fail(c, "clip '" + c.words[1] + "' draws nothing");
                 auto before = s.state();
                 auto lines = s.backend().trace().written();
                 double x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
                 s.pointerDown(x, y);
                 s.pointerUp(x, y);
                 auto after = s.state();
                 if (s.backend().trace().written() != lines)
                     return r.fail(c, "the tap on '" + c.words[1] + "' at " + numText(x) + " " +
                                          numText(y) + " wrote " +
                                          std::to_string(s.backend().trace().written() - lines) +
                                          " trace line(s)");
                 if (after != before)
                     return r.fail(c, "the tap on '" + c.words[1] + "' changed the state");
                 return true;
             }});
        t.push_back(
            {"key",
             {{"key back [CODE]", "a back-key down (optionally with the platform's key code)"},
              {"key other [CODE]", "any other key down"}},
             never,
             [](const Command& c) -> Problem {
                 std::size_t n = c.words.size() - 1;
                 if (n < 1 || n > 2 || (c.words[1] != "back" && c.words[1] != "other"))
                     return "'key' needs 'back' or 'other' (and optionally a key code), got " +
                            given(c);
                 if (n == 2 && !wholeIn(c.words[2], 0, kMaxId))
                     return "'key' needs a key code from 0 to " + std::to_string(kMaxId) +
                            ", got " + q(c.words[2]);
                 return std::nullopt;
             },
             [](ScriptRunner& r, const Command& c) {
                 int code = c.words.size() > 2 ? static_cast<int>(*whole(c.words[2])) : 0;
                 r.session().key(c.words[1] == "back" ? platform::Key::Back : platform::Key::Other,
                                 code);
                 return true;
             }});
        t.push_back({"deactivate",
                     {{"deactivate", "the app goes to the background"}},
                     never,
                     needsNothing,
                     [](ScriptRunner& r, const Command&) {
                         r.session().deactivate();
                         return true;
                     }});
        t.push_back({"activate",
                     {{"activate", "the app comes back"}},
                     never,
                     needsNothing,
                     [](ScriptRunner& r, const Command&) {
                         r.session().activate();
                         return true;
                     }});
        t.push_back(
            {"web",
             {{"web complete ID|last",
               "the web view finished loading (`last`: the open view created last)"},
              {"web error ID|last", "the web view failed to load"},
              {"web goto ID|last URL",
               "the page in the view tries to go to URL; the game may cancel it, else the view "
               "navigates"}},
             never,
             [](const Command& c) -> Problem {
                 std::size_t n = c.words.size() - 1;
                 if (n >= 1 && (c.words[1] == "complete" || c.words[1] == "error")) {
                     if (n != 2) return q("web " + c.words[1]) + " needs a view id or 'last'";
                     return viewId(c, 2, "web");
                 }
                 if (n >= 1 && c.words[1] == "goto") {
                     if (n != 3)
                         return std::string("'web goto' needs a view id or 'last', then a URL");
                     return viewId(c, 2, "web");
                 }
                 return std::string("'web' needs 'complete ID', 'error ID' or 'goto ID URL'");
             },
             [](ScriptRunner& r, const Command& c) {
                 auto& s = r.session();
                 platform::ViewId view = 0;
                 if (c.words[2] == "last") {
                     auto last = s.backend().lastOpenView();
                     if (!last) return r.fail(c, "no web view is open");
                     view = *last;
                 } else {
                     view = static_cast<platform::ViewId>(*whole(c.words[2]));
                 }
                 bool sent = c.words[1] == "complete" ? s.webLoadComplete(view)
                             : c.words[1] == "error"
                                 ? s.webLoadError(view)
                                 : s.webLocationChange(view, c.words[3]).has_value();
                 if (!sent) return r.fail(c, "web view " + std::to_string(view) + " is not open");
                 return true;
             }});
        t.push_back(
            {"sound",
             {{"sound complete ID|NAME",
               "the playback ID (or the live playback of sound NAME started last, e.g. `bgm`) "
               "reaches its end"},
              {"sound duration NAME MS",
               "from now on playbacks of NAME end by themselves after MS per loop (less the "
               "offset); by default nothing ends by itself"}},
             [](const Command& c) { return c.words.size() > 1 && c.words[1] == "duration"; },
             [](const Command& c) -> Problem {
                 std::size_t n = c.words.size() - 1;
                 if (n == 2 && c.words[1] == "complete") {
                     if (whole(c.words[2]) && !wholeIn(c.words[2], 1, kMaxId))
                         return "'sound complete' needs a playback id from 1 to " +
                                std::to_string(kMaxId) + " or a sound name, got " + q(c.words[2]);
                     return std::nullopt;
                 }
                 if (n == 3 && c.words[1] == "duration") {
                     if (!numberIn(c.words[3], 0, kMaxScriptMs))
                         return "'sound duration' needs a number of milliseconds from 0 to " +
                                limitText(kMaxScriptMs) + ", got " + q(c.words[3]);
                     return std::nullopt;
                 }
                 return std::string("'sound' needs 'complete ID|NAME' or 'duration NAME MS'");
             },
             [num](ScriptRunner& r, const Command& c) {
                 auto& s = r.session();
                 auto& backend = s.backend();
                 if (c.words[1] == "duration") {
                     backend.setSoundDuration(c.words[2], num(c, 3));
                     return true;
                 }
                 platform::PlaybackId id = 0;
                 if (auto n = whole(c.words[2])) {
                     id = static_cast<platform::PlaybackId>(*n);
                 } else {
                     for (const auto& [pid, p] : backend.playbacks()) {
                         if (lower(p.sound) == lower(c.words[2])) id = pid;
                     }
                     if (id == 0) return r.fail(c, "no '" + c.words[2] + "' playback is playing");
                 }
                 if (!s.completePlayback(id))
                     return r.fail(c, "playback " + std::to_string(id) + " is not playing");
                 return true;
             }});
        t.push_back({"seed",
                     {{"seed N", "reseed the random source (0 to 18446744073709551615)"}},
                     always,
                     [](const Command& c) -> Problem {
                         if (c.words.size() == 2 && unsignedWhole(c.words[1])) return std::nullopt;
                         return "'seed' needs a whole number from 0 to 18446744073709551615, got " +
                                given(c);
                     },
                     [](ScriptRunner& r, const Command& c) {
                         r.session().backend().setSeed(*unsignedWhole(c.words[1]));
                         return true;
                     }});
        t.push_back(
            {"device",
             {{"device visible W H", "the main screen's visible bounds (default 640 960)"},
              {"device resolution W H", "the screen's resolution in pixels (default 640 960)"},
              {"device maker TEXT",
               "the maker string, the rest of the line (default `Headless`; `iOS` makes an "
               "iPhone)"},
              {"device stage W H",
               "the stage size the platform reports (default the content's; `0 0` tests the "
               "fallbacks)"},
              {"device webviews on|off", "whether the device has web views at all"}},
             always,
             [](const Command& c) -> Problem {
                 std::size_t n = c.words.size() - 1;
                 const auto& w = c.words;
                 if (n >= 1 && (w[1] == "visible" || w[1] == "resolution" || w[1] == "stage")) {
                     if (n != 3) return q("device " + w[1]) + " needs a width and a height";
                     for (int i : {2, 3}) {
                         if (!numberIn(w[i], 0, kMaxDeviceSize))
                             return q("device " + w[1]) + " needs a width and a height from 0 to " +
                                    limitText(kMaxDeviceSize) + ", got " + q(w[i]);
                     }
                     return std::nullopt;
                 }
                 if (n >= 1 && w[1] == "maker") return std::nullopt;
                 if (n == 2 && w[1] == "webviews" && (w[2] == "on" || w[2] == "off"))
                     return std::nullopt;
                 return std::string(
                     "'device' needs 'visible W H', 'resolution W H', 'stage W H', 'maker TEXT' "
                     "or 'webviews on|off'");
             },
             [num](ScriptRunner& r, const Command& c) {
                 auto& backend = r.session().backend();
                 const auto& w = c.words;
                 if (w[1] == "maker") {
                     backend.setMaker(c.rest);
                 } else if (w[1] == "webviews") {
                     backend.setWebViewsAvailable(w[2] == "on");
                 } else {
                     platform::Size size{num(c, 2), num(c, 3)};
                     if (w[1] == "visible") backend.setVisibleBounds(size);
                     if (w[1] == "resolution") backend.setResolution(size);
                     if (w[1] == "stage") backend.setStageSize(size);
                 }
                 return true;
             }});
        t.push_back(
            {"clock",
             {{"clock MS",
               "the wall clock reads MS (ms since 1970, up to the end of the year 9999) now"}},
             always,
             [](const Command& c) -> Problem {
                 if (c.words.size() == 2 && wholeIn(c.words[1], 0, kMaxClockMs))
                     return std::nullopt;
                 return "'clock' needs milliseconds since 1970 from 0 to " +
                        std::to_string(kMaxClockMs) + ", got " + given(c);
             },
             [](ScriptRunner& r, const Command& c) {
                 auto& s = r.session();
                 s.backend().setStartEpochMs(*whole(c.words[1]) -
                                             static_cast<std::int64_t>(std::trunc(s.nowMs())));
                 return true;
             }});
        t.push_back(
            {"record",
             {{"record load FILE",
               "replace the record's values by FILE's (an error if FILE is missing or broken; "
               "nothing is moved)"},
              {"record save FILE",
               "write the record's values to FILE, which must be new or a save record already"}},
             [](const Command& c) { return c.words.size() > 1 && c.words[1] == "load"; },
             [](const Command& c) -> Problem {
                 if (c.words.size() == 3 && (c.words[1] == "load" || c.words[1] == "save"))
                     return std::nullopt;
                 return std::string("'record' needs 'load FILE' or 'save FILE'");
             },
             [](ScriptRunner& r, const Command& c) {
                 auto& backend = r.session().backend();
                 auto error = c.words[1] == "load"
                                  ? backend.loadRecord(backend.appId(), c.words[2])
                                  : backend.saveRecord(backend.appId(), c.words[2]);
                 if (error)
                     return r.fail(c, "record " + c.words[1] + " " + c.words[2] + ": " + *error);
                 return true;
             }});
        t.push_back({"state",
                     {{"state", "print a `state` line (below)"},
                      {"state tree", "the same, with the clip tree"}},
                     never,
                     [](const Command& c) -> Problem {
                         if (c.words.size() == 1 || (c.words.size() == 2 && c.words[1] == "tree"))
                             return std::nullopt;
                         return "'state' takes nothing or 'tree', got " + given(c);
                     },
                     [](ScriptRunner& r, const Command& c) {
                         auto& s = r.session();
                         auto& trace = s.backend().trace();
                         trace.write(trace.line("state").raw(
                             "state", traceJson(s.state(c.words.size() > 1))));
                         return true;
                     }});
        t.push_back({"start",
                     {{"start", "boot now (only needed to boot before anything else happens)"}},
                     never,
                     needsNothing,
                     [](ScriptRunner&, const Command&) { return true; }});
        t.push_back({"expect",
                     {{"expect FIELD VALUE",
                       "check a value now; a mismatch fails the run (exit 1) naming the line"}},
                     never,
                     checkExpect,
                     runExpect});
        return t;
    }();
    return rows;
}

const Row* rowOf(const std::string& name) {
    for (const auto& row : table()) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// ---- the fields of `expect`

struct Field {
    std::string name;
    std::vector<CommandForm> forms;
    std::function<Problem(const Command&)> check;
    std::function<bool(ScriptRunner&, const Command&)> run;
};

bool compare(ScriptRunner& r, const Command& c, const std::string& what, const std::string& got,
             const std::string& want) {
    if (got == want) return true;
    return r.fail(c, "expected " + what + " '" + want + "', got '" + got + "'");
}

std::string flagText(bool b) {
    return b ? "true" : "false";
}

Problem oneValue(const Command& c) {
    if (c.words.size() == 3) return std::nullopt;
    return q("expect " + c.words[1]) + " needs one value, got " + q(c.rest);
}

Problem oneWhole(const Command& c) {
    if (auto e = oneValue(c)) return e;
    if (!whole(c.words[2]))
        return q("expect " + c.words[1]) + " needs a whole number, got " + q(c.words[2]);
    return std::nullopt;
}

Problem oneFlag(const Command& c) {
    if (auto e = oneValue(c)) return e;
    if (c.words[2] != "true" && c.words[2] != "false")
        return q("expect " + c.words[1]) + " needs true or false, got " + q(c.words[2]);
    return std::nullopt;
}

Problem freeText(const Command&) {
    return std::nullopt;
}

// Numbers compared within a tolerance (0 by default).
bool compareNumbers(ScriptRunner& r, const Command& c, const std::string& what,
                    const std::vector<double>& got, const std::vector<std::string>& want,
                    double tolerance) {
    bool same = true;
    for (std::size_t i = 0; i < got.size(); ++i)
        same = same && std::fabs(got[i] - *number(want[i])) <= tolerance;
    if (same) return true;
    std::string g;
    for (double v : got) {
        if (!g.empty()) g += ' ';
        g += numText(v);
    }
    return r.fail(c, "expected " + what + " '" + joined(want, " ") + "', got '" + g + "'");
}

bool runFieldPath(ScriptRunner& r, const Command& c);

const std::vector<Field>& fields() {
    static const std::vector<Field> all = [] {
        std::vector<Field> f;
        auto runState = [](const Command& c, ScriptRunner& r) -> game::AppRoot* {
            auto* root = r.session().root();
            if (!root) r.fail(c, "the root has no run state");
            return root;
        };
        f.push_back({"label",
                     {{"label NAME",
                       "AppRoot's label (`title`, `colection`, `game7`, `result`, ...; empty "
                       "during boot)"}},
                     oneValue,
                     [](ScriptRunner& r, const Command& c) {
                         return compare(r, c, "label", r.session().label(), c.words[2]);
                     }});
        for (const char* name : {"flag", "hitw", "result_score"}) {
            f.push_back({name,
                         {{std::string(name) + " N", "the run state's integer"}},
                         oneWhole,
                         [runState, name = std::string(name)](ScriptRunner& r, const Command& c) {
                             auto* root = runState(c, r);
                             if (!root) return false;
                             int v = name == "flag"   ? root->flag
                                     : name == "hitw" ? root->hitw
                                                      : root->result_score;
                             return compare(r, c, name, std::to_string(v), c.words[2]);
                         }});
        }
        f.push_back({"cmw",
                     {{"cmw true|false", "the run state's flag"}},
                     oneFlag,
                     [runState](ScriptRunner& r, const Command& c) {
                         auto* root = runState(c, r);
                         return root && compare(r, c, "cmw", flagText(root->cmw), c.words[2]);
                     }});
        f.push_back({"result_stage",
                     {{"result_stage TEXT", "the rest of the line (`１` for stage 1)"}},
                     freeText,
                     [runState](ScriptRunner& r, const Command& c) {
                         auto* root = runState(c, r);
                         return root && compare(r, c, "result_stage", root->result_stage, c.rest);
                     }});
        f.push_back(
            {"record",
             {{"record KEY VALUE",
               "the record's value as the trace writes it (`1`, `1800`, `1.5`, `true`, `NaN`) or "
               "`missing`"},
              {"record KEY TYPE VALUE", "the same, with the type: `int`, `real` or `bool`"}},
             [](const Command& c) -> Problem {
                 std::size_t n = c.words.size() - 1;
                 if (n != 3 && n != 4)
                     return std::string("'expect record' needs KEY VALUE or KEY TYPE VALUE");
                 if (n == 4 && c.words[3] != "int" && c.words[3] != "real" && c.words[3] != "bool")
                     return "'expect record' needs the type int, real or bool, got " +
                            q(c.words[3]);
                 return std::nullopt;
             },
             [](ScriptRunner& r, const Command& c) {
                 auto& backend = r.session().backend();
                 const std::string& key = c.words[2];
                 std::optional<platform::Value> value;
                 auto it = backend.records().find(backend.appId());
                 if (it != backend.records().end()) {
                     auto v = it->second->values().find(key);
                     if (v != it->second->values().end()) value = v->second;
                 }
                 std::string got = value ? valueText(*value) : "missing";
                 if (c.words.size() == 5) {
                     std::string typed =
                         value ? std::string(platform::store::typeName(*value)) + " " + got : got;
                     return compare(r, c, "record " + key, typed, c.words[3] + " " + c.words[4]);
                 }
                 return compare(r, c, "record " + key, got, c.words[3]);
             }});
        f.push_back({"volume",
                     {{"volume N", "the master volume (a number)"}},
                     [](const Command& c) -> Problem {
                         if (auto e = oneValue(c)) return e;
                         if (!number(c.words[2]))
                             return "'expect volume' needs a number, got " + q(c.words[2]);
                         return std::nullopt;
                     },
                     [](ScriptRunner& r, const Command& c) {
                         double v = r.session().backend().masterVolume();
                         if (v == *number(c.words[2])) return true;
                         return r.fail(c, "expected volume " + c.words[2] + ", got " +
                                              platform::headless::jsonReal(v));
                     }});
        auto flagField = [&](const char* name, const char* help, bool (*get)(Session&)) {
            f.push_back({name,
                         {{std::string(name) + " true|false", help}},
                         oneFlag,
                         [get, name = std::string(name)](ScriptRunner& r, const Command& c) {
                             return compare(r, c, name, flagText(get(r.session())), c.words[2]);
                         }});
        };
        flagField("ambient", "whether the ambient audio mode is set",
                  [](Session& s) { return s.backend().ambientMode(); });
        flagField("quit", "whether the game has ended the app",
                  [](Session& s) { return s.backend().quitRequested(); });
        auto countField = [&](const char* name, const char* what, const char* help,
                              long long (*get)(Session&)) {
            f.push_back({name,
                         {{std::string(name) + " N", help}},
                         oneWhole,
                         [get, what = std::string(what)](ScriptRunner& r, const Command& c) {
                             return compare(r, c, what, std::to_string(get(r.session())),
                                            c.words[2]);
                         }});
        };
        countField("views", "open views", "how many web views are open", [](Session& s) {
            return static_cast<long long>(s.backend().openWebViews().size());
        });
        f.push_back({"playing",
                     {{"playing NAME N", "how many live playbacks of sound NAME there are"}},
                     [](const Command& c) -> Problem {
                         if (c.words.size() != 4 || !whole(c.words[3]))
                             return std::string("'expect playing' needs a sound name and a count");
                         return std::nullopt;
                     },
                     [](ScriptRunner& r, const Command& c) {
                         int n = 0;
                         for (const auto& [id, p] : r.session().backend().playbacks())
                             n += lower(p.sound) == lower(c.words[2]) ? 1 : 0;
                         return compare(r, c, "playbacks of " + c.words[2], std::to_string(n),
                                        c.words[3]);
                     }});
        countField("links", "links", "how many links have been opened",
                   [](Session& s) { return static_cast<long long>(s.backend().links().size()); });
        f.push_back({"link",
                     {{"link URL", "the last opened URL (the rest of the line)"}},
                     freeText,
                     [](ScriptRunner& r, const Command& c) {
                         const auto& links = r.session().backend().links();
                         return compare(r, c, "last link", links.empty() ? "" : links.back().url,
                                        c.rest);
                     }});
        countField("flushes", "flushes", "how many times the record has been flushed",
                   [](Session& s) -> long long {
                       auto& b = s.backend();
                       auto it = b.records().find(b.appId());
                       return it == b.records().end() ? 0 : it->second->flushCount();
                   });
        countField("leaks", "leaks", "how many web views were found left open (below)",
                   [](Session& s) { return static_cast<long long>(s.leaks().size()); });
        countField("tick", "tick", "ticks run so far", [](Session& s) { return s.ticks(); });
        f.push_back(
            {"web",
             {{"web ID|last url URL", "the URL the open web view loaded"},
              {"web ID|last viewport X Y W H",
               "the open web view's viewport, or `none` when it has none"}},
             [](const Command& c) -> Problem {
                 std::size_t n = c.words.size() - 1;
                 if (n >= 2) {
                     if (auto e = viewId(c, 2, "expect web")) return e;
                 }
                 if (n == 4 && c.words[3] == "url") return std::nullopt;
                 if (n == 4 && c.words[3] == "viewport" && c.words[4] == "none")
                     return std::nullopt;
                 if (n == 7 && c.words[3] == "viewport") {
                     for (std::size_t i = 4; i <= 7; ++i) {
                         if (!number(c.words[i]))
                             return "'expect web viewport' needs four numbers X Y W H or 'none', "
                                    "got " +
                                    q(c.words[i]);
                     }
                     return std::nullopt;
                 }
                 return std::string(
                     "'expect web' needs ID|last, then 'url URL' or 'viewport X Y W H|none'");
             },
             [](ScriptRunner& r, const Command& c) {
                 std::string error;
                 const auto* view = viewOf(r.session(), c.words[2], error);
                 if (!view) return r.fail(c, error);
                 std::string what = "web view " + std::to_string(view->id);
                 if (c.words[3] == "url")
                     return compare(r, c, what + " url", view->url, c.words[4]);
                 if (c.words[4] == "none" || !view->viewport)
                     return compare(r, c, what + " viewport",
                                    view->viewport ? "a rectangle" : "none",
                                    c.words[4] == "none" ? "none" : "a rectangle");
                 const auto& v = *view->viewport;
                 return compareNumbers(r, c, what + " viewport", {v.x, v.y, v.width, v.height},
                                       {c.words.begin() + 4, c.words.end()}, 0);
             }});
        f.push_back(
            {"",
             {{"PATH exists|missing|visible|hidden",
               "any other word is a clip path from the root: whether the clip is there or shown"},
              {"PATH FRAME|LABEL", "the clip's frame number or frame label"},
              {"PATH at X Y [TOLERANCE]",
               "the clip's position in its parent (as the game sets it), within TOLERANCE (default "
               "0)"},
              {"PATH onstage X Y [TOLERANCE]", "the stage point of the clip's origin"}},
             [](const Command& c) -> Problem {
                 std::size_t n = c.words.size() - 1;
                 if (n >= 2 && (c.words[2] == "at" || c.words[2] == "onstage")) {
                     if (n != 4 && n != 5)
                         return q("expect PATH " + c.words[2]) +
                                " needs X Y and optionally a tolerance";
                     for (std::size_t i = 3; i <= n; ++i) {
                         if (!number(c.words[i]) || (i == 5 && *number(c.words[i]) < 0))
                             return q("expect PATH " + c.words[2]) + " needs numbers, got " +
                                    q(c.words[i]);
                     }
                     return std::nullopt;
                 }
                 return oneValue(c);
             },
             runFieldPath});
        return f;
    }();
    return all;
}

bool runFieldPath(ScriptRunner& r, const Command& c) {
    auto& s = r.session();
    const std::string& path = c.words[1];
    const std::string& want = c.words[2];
    const clip::Clip* root = s.scene().root();
    const clip::Clip* clip = root ? root->find(path) : nullptr;
    if (want == "missing") {
        if (!clip) return true;
        return r.fail(c, "expected no clip at '" + path + "', found one (" + clip->def().id + ")");
    }
    std::string error;
    if (!clip) return r.fail(c, "no clip at '" + path + "' (the screen is '" + s.label() + "')");
    if (want == "exists") return true;
    if (want == "visible" || want == "hidden")
        return compare(r, c, path, clip->visible() ? "visible" : "hidden", want);
    if (want == "at" || want == "onstage") {
        double tolerance = c.words.size() > 5 ? *number(c.words[5]) : 0;
        base::Vec2 p{clip->x(), clip->y()};
        if (want == "onstage") p = clip->worldMatrix().apply(base::Vec2{0, 0});
        return compareNumbers(r, c, path + (want == "at" ? " position" : " stage position"),
                              {p.x, p.y}, {c.words[3], c.words[4]}, tolerance);
    }
    if (whole(want))
        return compare(r, c, path + " frame", std::to_string(clip->currentFrame()), want);
    return compare(r, c, path + " label", clip->currentLabel().value_or(""), want);
}

const Field& fieldOf(const std::string& name) {
    for (const auto& f : fields()) {
        if (f.name == name) return f;
    }
    return fields().back();  // a clip path
}

Problem checkExpect(const Command& c) {
    if (c.words.size() < 3) return std::string("'expect' needs a field or clip path and a value");
    return fieldOf(c.words[1]).check(c);
}

bool runExpect(ScriptRunner& r, const Command& c) {
    return fieldOf(c.words[1]).run(r, c);
}

std::string markdownCell(const std::string& s) {
    std::string out;
    for (char ch : s) {
        if (ch == '|') out += '\\';
        out += ch;
    }
    return out;
}

}  // namespace

const std::vector<std::string>& commandNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& row : table()) n.push_back(row.name);
        return n;
    }();
    return names;
}

std::vector<CommandForm> commandForms() {
    std::vector<CommandForm> out;
    for (const auto& row : table()) out.insert(out.end(), row.forms.begin(), row.forms.end());
    return out;
}

std::vector<CommandForm> expectForms() {
    std::vector<CommandForm> out;
    for (const auto& f : fields()) out.insert(out.end(), f.forms.begin(), f.forms.end());
    return out;
}

std::string commandTablesMarkdown() {
    std::string out = "| command | what it does |\n|---|---|\n";
    for (const auto& f : commandForms())
        out += "| `" + markdownCell(f.usage) + "` | " + markdownCell(f.help) + " |\n";
    out += "\nFields of `expect`:\n\n| field | value |\n|---|---|\n";
    for (const auto& f : expectForms())
        out += "| `" + markdownCell(f.usage) + "` | " + markdownCell(f.help) + " |\n";
    return out;
}

std::string commandTablesText() {
    auto block = [](const std::vector<CommandForm>& forms, const std::string& prefix) {
        std::size_t width = 0;
        for (const auto& f : forms) width = std::max(width, prefix.size() + f.usage.size());
        std::string out;
        for (const auto& f : forms) {
            std::string usage = prefix + f.usage;
            std::string help;
            for (char ch : f.help) {
                if (ch != '`') help += ch;
            }
            out += "  " + usage + std::string(width - usage.size() + 2, ' ') + help + "\n";
        }
        return out;
    };
    return "Script commands, one a line ('#' starts a comment):\n" + block(commandForms(), "") +
           "\nFields of expect:\n" + block(expectForms(), "expect ");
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
        const Row* row = rowOf(c.words[0]);
        if (!row) {
            script.error = where + "unknown command '" + c.words[0] + "' (expected one of " +
                           joined(commandNames()) + ")";
            return script;
        }
        if (auto e = row->check(c)) {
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
    const Row* row = rowOf(c.words[0]);
    if (!row) return fail(c, "unknown command '" + c.words[0] + "'");
    if (!row->configures(c)) ensureStarted();
    if (session_.quitRequested()) return true;
    return row->run(*this, c);
}

}  // namespace runner
