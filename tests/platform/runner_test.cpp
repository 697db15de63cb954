// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "main/runner/script.hpp"
#include "platform/store/file_record.hpp"

namespace {

namespace fs = std::filesystem;

struct Run {
    int code = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs mirudan-run on a script text with extra arguments.
Run runRunner(const std::string& script, const std::string& args = "") {
    static int serial = 0;
    auto base = fs::temp_directory_path() /
                ("mirudan-runner-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::ofstream(base.string() + ".txt", std::ios::binary) << script;
    std::string cmd = std::string("'") + MIRUDAN_RUNNER + "' " + args + " '" + base.string() +
                      ".txt' >'" + base.string() + ".out' 2>'" + base.string() + ".err'";
    int status = std::system(cmd.c_str());
    Run r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(base.string() + ".out");
    r.err = slurp(base.string() + ".err");
    for (const char* ext : {".txt", ".out", ".err"}) fs::remove(base.string() + ext);
    return r;
}

TEST(ScriptLines, ABadLineNamesItsNumberAndWhatWasExpected) {
    std::string every;
    for (const auto& name : runner::commandNames()) every += (every.empty() ? "" : ", ") + name;
    const std::string unknown = "s.txt:4: unknown command 'tickk' (expected one of " + every + ")";
    ASSERT_EQ(every.rfind("tick, ms, until, goto, press, move, release, tap, drag, click, ", 0), 0u)
        << every;
    const std::pair<const char*, std::string> cases[] = {
        {"tick 3\n\n# note\ntickk 2\n", unknown},
        {"tick x", "s.txt:1: 'tick' needs a whole number of ticks from 0 to 10000000, got 'x'"},
        {"tick -1", "s.txt:1: 'tick' needs a whole number of ticks from 0 to 10000000, got '-1'"},
        {"tick", "s.txt:1: 'tick' needs a whole number of ticks from 0 to 10000000, got nothing"},
        // Counts that would run for ever, and numbers that would overflow on the way.
        {"tick 9223372036854775807",
         "s.txt:1: 'tick' needs a whole number of ticks from 0 to 10000000, got "
         "'9223372036854775807'"},
        {"tick 10000001",
         "s.txt:1: 'tick' needs a whole number of ticks from 0 to 10000000, got '10000001'"},
        {"clock 9223372036854775807",
         "s.txt:1: 'clock' needs milliseconds since 1970 from 0 to 253402300799999, got "
         "'9223372036854775807'"},
        {"until label result 9223372036854775807",
         "s.txt:1: 'until' needs a whole number of ticks from 0 to 10000000 last, got "
         "'9223372036854775807'"},
        {"ms 1e400",
         "s.txt:1: 'ms' needs a number of milliseconds from 0 to 100000000, got '1e400'"},
        {"ms 1e12", "s.txt:1: 'ms' needs a number of milliseconds from 0 to 100000000, got '1e12'"},
        {"press 10", "s.txt:1: 'press' needs stage coordinates from -100000 to 100000, got '10'"},
        {"tap 10 nan", "s.txt:1: 'tap' needs stage coordinates from -100000 to 100000, got 'nan'"},
        {"move 1e300 0",
         "s.txt:1: 'move' needs stage coordinates from -100000 to 100000, got '1e300'"},
        {"drag 1 2 3 4 0",
         "s.txt:1: 'drag' needs a whole number of ticks from 1 to 10000000 last, got '0'"},
        {"drag 1 2 3 4 9223372036854775807",
         "s.txt:1: 'drag' needs a whole number of ticks from 1 to 10000000 last, got "
         "'9223372036854775807'"},
        {"device visible 1e300 960",
         "s.txt:1: 'device visible' needs a width and a height from 0 to 100000, got '1e300'"},
        {"key back 99999999999",
         "s.txt:1: 'key' needs a key code from 0 to 2147483647, got '99999999999'"},
        {"sound duration Bgm 1e20",
         "s.txt:1: 'sound duration' needs a number of milliseconds from 0 to 100000000, got "
         "'1e20'"},
        {"web error 0",
         "s.txt:1: 'web' needs a view id (a whole number from 1, or 'last'), got '0'"},
        {"expect game1/dBox at 1",
         "s.txt:1: 'expect PATH at' needs X Y and optionally a tolerance"},
        {"expect web last viewport 1 2 x 4",
         "s.txt:1: 'expect web viewport' needs four numbers X Y W H or 'none', got 'x'"},
        {"click", "s.txt:1: 'click' needs a clip path (for example game1/pauseBtn), got nothing"},
        {"key menu",
         "s.txt:1: 'key' needs 'back' or 'other' (and optionally a key code), got 'menu'"},
        {"web complete first",
         "s.txt:1: 'web' needs a view id (a whole number from 1, or 'last'), got 'first'"},
        {"web goto last", "s.txt:1: 'web goto' needs a view id or 'last', then a URL"},
        {"sound stop 1", "s.txt:1: 'sound' needs 'complete ID|NAME' or 'duration NAME MS'"},
        {"seed -3",
         "s.txt:1: 'seed' needs a whole number from 0 to 18446744073709551615, got '-3'"},
        {"device visible 10", "s.txt:1: 'device visible' needs a width and a height"},
        {"tapnothing",
         "s.txt:1: 'tapnothing' needs a clip path (for example game1/pauseBtn), got nothing"},
        {"device webviews maybe",
         "s.txt:1: 'device' needs 'visible W H', 'resolution W H', 'stage W H', 'maker TEXT' or "
         "'webviews on|off'"},
        {"record drop f", "s.txt:1: 'record' needs 'load FILE' or 'save FILE'"},
        {"expect cmw yes", "s.txt:1: 'expect cmw' needs true or false, got 'yes'"},
        {"expect record ct float 1",
         "s.txt:1: 'expect record' needs the type int, real or bool, got 'float'"},
        {"until label result", "s.txt:1: 'until' needs 'label NAME MAXTICKS'"},
        {"activate now", "s.txt:1: 'activate' needs nothing after it, got 'now'"},
    };
    for (const auto& [text, message] : cases) {
        auto script = runner::parseScript(text, "s.txt");
        ASSERT_TRUE(script.error.has_value()) << text;
        EXPECT_EQ(*script.error, message);
    }
    // Comments, blank lines, '#' inside a word and free text pass.
    auto ok = runner::parseScript(
        "# start\n\n  tick 2   # two ticks\nweb goto last https://x/#a\ndevice maker My iOS\n",
        "s.txt");
    ASSERT_FALSE(ok.error) << *ok.error;
    ASSERT_EQ(ok.commands.size(), 3u);
    EXPECT_EQ(ok.commands[1].words.back(), "https://x/#a");
    EXPECT_EQ(ok.commands[2].rest, "My iOS");
}

TEST(Runner, ABadLineStopsBeforeAnythingRuns) {
    auto r = runRunner("tick 1\nstate\nclik title/startBtn\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(":3: unknown command 'clik'"), std::string::npos) << r.err;
}

TEST(Runner, BadArgumentsSayWhatIsWrongAndExitWithTwo) {
    const std::pair<const char*, const char*> cases[] = {
        {"--bogus", "unknown option '--bogus'"},
        {"--seed x", "'--seed' needs a whole number, got 'x'"},
        {"--seed -1", "'--seed' needs a whole number, got '-1'"},
        {"/no/such/script.txt", "more than one script given"},
        {"--trace /no/such/dir/t.jsonl", "cannot write the trace file '/no/such/dir/t.jsonl'"},
    };
    for (const auto& [args, message] : cases) {
        auto r = runRunner("tick 1\n", args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.err.find(message), std::string::npos) << args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << args;
    }
    auto broken = runRunner("tick 1\n", "--content '" MIRUDAN_TEST_DIR "/content/broken'");
    EXPECT_EQ(broken.code, 3) << broken.err;
}

TEST(Runner, FailedChecksNameTheLineAndExitWithOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"until label title 60\nexpect label result\n", ":2: expected label 'result', got 'title'"},
        {"tick 1\nuntil label result 5\n",
         ":2: label 'result' not reached within 5 ticks (the screen is '')"},
        {"until label title 60\nclick title/noSuchBtn\n",
         ":2: no clip at 'title/noSuchBtn' (the screen is 'title')"},
        {"tick 1\nweb complete 99\n", ":2: web view 99 is not open"},
        {"tick 1\nsound complete Jin\n", ":2: no 'Jin' playback is playing"},
        {"until label title 60\nexpect record stage1 1\n",
         ":2: expected record stage1 '1', got 'missing'"},
    };
    for (const auto& [script, message] : cases) {
        auto r = runRunner(script);
        EXPECT_EQ(r.code, 1) << script;
        EXPECT_NE(r.err.find(message), std::string::npos) << script << "\n" << r.err;
    }
}

TEST(Runner, SameScriptAndSeedGiveTheSameTraceByteForByte) {
    auto demo = slurp(fs::path(MIRUDAN_TEST_DIR) / "../docs/examples/demo.txt");
    ASSERT_FALSE(demo.empty());
    auto a = runRunner(demo, "--seed 42");
    auto b = runRunner(demo, "--seed 42");
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_GT(a.out.size(), 1000u);
    EXPECT_EQ(a.out, b.out);
}

TEST(Runner, HelpAndTheDocsListEveryCommandOfTheTable) {
    // docs/runner.md holds the tables as the runner prints them.
    auto docs = slurp(fs::path(MIRUDAN_TEST_DIR) / "../docs/runner.md");
    EXPECT_NE(docs.find(runner::commandTablesMarkdown()), std::string::npos)
        << "docs/runner.md is out of date: paste `mirudan-run --help-markdown` over its tables";
    auto help = runRunner("", "--help");
    EXPECT_EQ(help.code, 0);
    for (const auto& form : runner::commandForms())
        EXPECT_NE(help.out.find("  " + form.usage + " "), std::string::npos) << form.usage;
    for (const auto& form : runner::expectForms())
        EXPECT_NE(help.out.find("  expect " + form.usage + " "), std::string::npos) << form.usage;
    // Every command word has a form, and nothing is listed that the parser refuses as unknown.
    for (const auto& name : runner::commandNames()) {
        auto script = runner::parseScript(name, "s.txt");
        EXPECT_TRUE(!script.error || script.error->find("unknown command") == std::string::npos)
            << name;
    }
}

TEST(Runner, ExpectReadsViewsAndClipPositionsAndATapCanBeCheckedToDoNothing) {
    const char* title = "until label title 60\n";
    const std::pair<std::string, std::string> cases[] = {
        // The launch window's interstitial, opened at tick 14 of the default clock.
        {"expect web last url "
         "https://mirudan.example.com/ad/android/morvek/cm1.html?1766448000233\n"
         "expect web 1 viewport 52 300 540 450\nexpect cm/cmwind_btn at 594 236\n"
         "expect cm/cmwind_btn onstage 594.4 236 0.5\n",
         ""},
        {"expect web last viewport 52 300 540 451\n",
         ":2: expected web view 1 viewport '52 300 540 451', got '52 300 540 450'"},
        {"expect web 7 url x\n", ":2: web view 7 is not open"},
        {"expect cm/cmwind_btn at 594 237\n",
         ":2: expected cm/cmwind_btn position '594 237', got '594 236'"},
        // Under the launch window the title's start button is covered: a tap on it does
        // nothing. The window's own close button does something.
        {"tapnothing title/startBtn\n", ""},
        {"tapnothing cm/cmwind_btn\n",
         ":2: the tap on 'cm/cmwind_btn' at 594 238 wrote 3 trace line(s)"},
        {"tapnothing title/noSuchBtn\n", ":2: no clip at 'title/noSuchBtn'"},
    };
    for (const auto& [script, message] : cases) {
        auto r = runRunner(title + script);
        EXPECT_EQ(r.code, message.empty() ? 0 : 1) << script << r.err;
        if (!message.empty()) {
            EXPECT_NE(r.err.find(message), std::string::npos) << script << "\n" << r.err;
        }
    }
}

TEST(Runner, TheTraceIsValidUtf8WhateverTheScriptHandsIn) {
    // A URL with a stray byte, a cut sequence, an overlong slash and a surrogate.
    auto r = runRunner(
        "until label title 60\nweb goto last "
        "https://x/\xff\xe3\x81/\xc0\xaf\xed\xa0\x80/ok/\xe3\x81\x82\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string bad = "\xef\xbf\xbd";  // U+FFFD, one for each byte that is not UTF-8
    EXPECT_NE(r.out.find("\"url\":\"https://x/" + bad + bad + bad + "/" + bad + bad + bad + bad +
                         bad + "/ok/\xe3\x81\x82\""),
              std::string::npos)
        << r.out;
}

TEST(Runner, TheRecordFileCarriesProgressIntoTheNextLaunch) {
    auto file = fs::temp_directory_path() / ("mirudan-restart-" + std::to_string(::getpid()));
    fs::remove(file);
    // The first launch finds no file and writes ct = 1800 at start-up.
    auto first = runRunner("until label title 60\n", "--record '" + file.string() + "'");
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_NE(first.out.find(R"("key":"ct","type":"real","value":1800)"), std::string::npos);
    auto stored = platform::store::read(file);
    ASSERT_TRUE(stored.values) << stored.error;
    EXPECT_EQ(stored.values->at("ct"), platform::Value{1800.0});
    EXPECT_EQ(stored.values->at("sh"), platform::Value{std::int32_t{960}});
    // The next launch reads it back, so ct is left alone.
    auto second = runRunner("until label title 60\nexpect record ct real 1800\n",
                            "--record '" + file.string() + "'");
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out.find(R"("key":"ct")"), std::string::npos) << second.out;
    // A broken file is kept aside and the launch starts from the defaults.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "mirudan-record 1\nct real";
    auto third = runRunner("until label title 60\n", "--record '" + file.string() + "'");
    EXPECT_EQ(third.code, 0) << third.err;
    EXPECT_NE(third.out.find(R"("key":"ct","type":"real","value":1800)"), std::string::npos);
    EXPECT_NE(third.err.find("kept it as " + file.string() + ".corrupt-"), std::string::npos)
        << third.err;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
        if (e.path().string().starts_with(file.string())) fs::remove(e.path());
    }
}

// A record path that holds something else is left exactly as it was, and `record save`
// writes only a new file or over a record.
TEST(Runner, WhatIsNotARecordIsRefusedAndLeftAsItIs) {
    auto dir = fs::temp_directory_path() / ("mirudan-notrecord-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder" / "inside");
    const std::string json = "{\"stage1\": 1, \"best\": 40}";
    std::ofstream(dir / "notes.json", std::ios::binary) << json;
    std::ofstream(dir / "old.record", std::ios::binary)
        << platform::store::encode({{"best", std::int32_t{2}}});
    const std::string d = dir.string();
    struct Case {
        std::string args, script;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"--record '" + d + "/folder'", "tick 1\n", 2,
         "'--record " + d + "/folder' is a directory, not a record file; nothing was touched"},
        {"--record '" + d + "/notes.json'", "tick 1\n", 2,
         "'--record " + d +
             "/notes.json' is not a save record (it does not begin with 'mirudan-record 1'); "
             "nothing was touched"},
        {"", "until label title 60\nrecord save " + d + "/notes.json\n", 1,
         ":2: record save " + d +
             "/notes.json: is not a save record (it does not begin with 'mirudan-record 1'); it is "
             "left as it is"},
        {"", "until label title 60\nrecord save " + d + "/folder\n", 1,
         ":2: record save " + d +
             "/folder: is a directory, not a record file; it is left as it is"},
        {"",
         "until label title 60\nrecord save " + d + "/old.record\nrecord save " + d +
             "/new.record\n",
         0, ""},
    };
    for (const auto& c : cases) {
        auto r = runRunner(c.script, c.args);
        EXPECT_EQ(r.code, c.code) << c.args << c.script << r.err;
        if (!c.message.empty()) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(slurp(dir / "notes.json"), json);
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "inside"));
    EXPECT_EQ(platform::store::read(dir / "old.record").values->count("ct"), 1u);
    EXPECT_EQ(platform::store::read(dir / "new.record").values->count("ct"), 1u);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "new.record", "notes.json", "old.record"}))
        << "nothing was moved aside";
    fs::remove_all(dir);
}

TEST(Runner, WithSoundLengthsPlaybacksEndByThemselves) {
    if (!fs::exists(fs::path(MIRUDAN_SOUND_DIR) / "ClickSE.wav")) GTEST_SKIP() << "no built sounds";
    const char* script =
        "until label title 60\nclick cm/cmwind_btn\ntick 60\nexpect playing ClickSE 0\n";
    auto real = runRunner(script, "--sound-lengths --sounds '" MIRUDAN_SOUND_DIR "'");
    EXPECT_EQ(real.code, 0) << real.err;
    EXPECT_NE(real.out.find(R"("ev":"sound-end","id":1,"sound":"ClickSE")"), std::string::npos);
    auto scripted = runRunner(script);
    EXPECT_EQ(scripted.code, 1) << "by default only the script ends a playback";
}

TEST(Runner, TheDocumentedExamplesPrintTheirCommittedTraces) {
    auto dir = fs::path(MIRUDAN_TEST_DIR) / "../docs/examples";
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".txt") continue;
        ++seen;
        SCOPED_TRACE(entry.path().filename().string());
        auto expected = fs::path(entry.path()).replace_extension(".trace");
        ASSERT_TRUE(fs::exists(expected)) << "run scripts/update-example-traces.sh";
        auto r = runRunner(slurp(entry.path()));
        EXPECT_EQ(r.code, 0) << r.err;
        // Name the first line that differs rather than dumping both traces.
        std::istringstream got(r.out), want(slurp(expected));
        std::string g, w;
        for (int line = 1;; ++line) {
            bool moreGot = static_cast<bool>(std::getline(got, g));
            bool moreWant = static_cast<bool>(std::getline(want, w));
            if (!moreGot && !moreWant) break;
            if (moreGot && moreWant && g == w) continue;
            ADD_FAILURE() << expected.filename().string() << ":" << line << " differs\n"
                          << "  expected: " << (moreWant ? w : "(end of trace)") << "\n"
                          << "  got:      " << (moreGot ? g : "(end of trace)") << "\n"
                          << "If the change is intended, run scripts/update-example-traces.sh "
                             "and review the diff.";
            break;
        }
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
