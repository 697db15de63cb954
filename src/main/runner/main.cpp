// SPDX-License-Identifier: MIT
// mirudan-run: plays the real game headless from a script and prints the trace.

#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content/loader.hpp"
#include "data_dirs.hpp"
#include "game/controllers.hpp"
#include "main/runner/script.hpp"
#include "main/runner/session.hpp"
#include "platform/store/file_record.hpp"

namespace {

constexpr const char* kUsage =
    "usage: mirudan-run [options] [SCRIPT]\n"
    "Plays the game headless from SCRIPT (or standard input when it is missing or '-')\n"
    "and prints the trace, one JSON line per effect, on standard output.\n"
    "\n"
    "  --content DIR   content directory; repeat to layer (later ones replace clip ids)\n"
    "  --record FILE   load the save record from FILE and write it back at every flush\n"
    "  --seed N        seed of the random source (default 1)\n"
    "  --trace FILE    write the trace to FILE instead of standard output\n"
    "  --sound-lengths playbacks end by themselves after their sound's length (read from\n"
    "                  the built sound files); by default only the script ends them\n"
    "  --sounds DIR    where the built sound files are (default: this build's)\n"
    "  --help          this text, with the script commands\n"
    "  --help-markdown the script commands as docs/runner.md lists them\n"
    "  --version       the version\n"
    "\n"
    "Exit codes: 0 done, 1 an expect/until failed or an action was impossible,\n"
    "2 bad arguments or a bad script line, 3 the content could not be loaded.\n"
    "Commands and the trace format: docs/runner.md\n";

// The playing time of a PCM WAV file in ms, or what is wrong with it.
std::optional<double> wavLengthMs(const std::filesystem::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return std::nullopt;
    }
    auto u32 = [](const unsigned char* p) {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    };
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        error = "is not a WAV file";
        return std::nullopt;
    }
    std::uint32_t byteRate = 0;
    for (;;) {
        unsigned char chunk[8];
        if (!in.read(reinterpret_cast<char*>(chunk), 8)) break;
        std::uint32_t size = u32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            unsigned char fmt[16];
            if (!in.read(reinterpret_cast<char*>(fmt), 16)) break;
            byteRate = u32(fmt + 8);
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (byteRate == 0) break;
            return size * 1000.0 / byteRate;
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    error = "has no format and data chunks";
    return std::nullopt;
}

int usageError(const std::string& message) {
    std::cerr << "mirudan-run: " << message << "\n(see mirudan-run --help)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> contentDirs;
    std::string recordFile, traceFile, scriptFile;
    std::optional<std::uint64_t> seed;
    bool soundLengths = false;
    std::filesystem::path soundDir = data::findDataDir("sounds", MIRUDAN_SOUND_DIR);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            (void)what;
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage << "\n" << runner::commandTablesText();
            return 0;
        }
        if (arg == "--help-markdown") {
            std::cout << runner::commandTablesMarkdown();
            return 0;
        }
        if (arg == "--version") {
            std::cout << "mirudan-run " << MIRUDAN_VERSION << "\n";
            return 0;
        }
        if (arg == "--sound-lengths") {
            soundLengths = true;
            continue;
        }
        if (arg == "--content" || arg == "--record" || arg == "--seed" || arg == "--trace" ||
            arg == "--sounds") {
            auto v = value(arg.c_str());
            if (!v) return usageError("'" + arg + "' needs a value");
            if (arg == "--content") contentDirs.emplace_back(*v);
            if (arg == "--record") recordFile = *v;
            if (arg == "--trace") traceFile = *v;
            if (arg == "--sounds") soundDir = *v;
            if (arg == "--seed") {
                auto script = runner::parseScript("seed " + *v, "--seed");
                if (script.error)
                    return usageError("'--seed' needs a whole number, got '" + *v + "'");
                seed = std::stoull(*v);
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-' && arg != "-")
            return usageError("unknown option '" + arg + "'");
        if (!scriptFile.empty()) return usageError("more than one script given ('" + arg + "')");
        scriptFile = arg;
    }
    if (contentDirs.empty())
        contentDirs.push_back(data::findDataDir("content", MIRUDAN_CONTENT_DIR));

    // The script first: a bad line is reported before anything is loaded or run.
    std::string text, name;
    if (scriptFile.empty() || scriptFile == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
        name = "<stdin>";
    } else {
        std::ifstream in(scriptFile, std::ios::binary);
        if (!in) return usageError("cannot read the script '" + scriptFile + "'");
        text.assign(std::istreambuf_iterator<char>(in), {});
        name = scriptFile;
    }
    auto script = runner::parseScript(text, name);
    if (script.error) {
        std::cerr << *script.error << "\n";
        return 2;
    }

    // A record file that is not a record (a folder, a device, another program's file,
    // one it cannot read) is refused before anything runs; a broken record is set aside.
    if (!recordFile.empty()) {
        auto found = platform::store::read(recordFile);
        if (!found.values && found.found != platform::store::Found::Broken &&
            found.error != "does not exist")
            return usageError("'--record " + recordFile + "' " + found.error +
                              "; nothing was touched");
    }

    auto loaded = content::loadDirectories(contentDirs, game::checkControllers);
    if (!loaded.ok()) {
        for (const auto& e : loaded.errors) std::cerr << e.format() << "\n";
        if (loaded.errors.empty()) std::cerr << "mirudan-run: the content could not be loaded\n";
        return 3;
    }
    const auto& settings = loaded.content->settings;

    std::map<std::string, double> lengths;
    if (soundLengths) {
        for (const auto& [sound, file] : settings.sounds) {
            std::string error;
            auto path = soundDir / file;
            auto ms = wavLengthMs(path, error);
            if (!ms) {
                std::cerr << "mirudan-run: sound '" << sound << "': " << path.string() << " "
                          << error << "\n";
                return 3;
            }
            lengths[sound] = *ms;
        }
    }

    std::ofstream traceOut;
    if (!traceFile.empty()) {
        traceOut.open(traceFile, std::ios::binary | std::ios::trunc);
        if (!traceOut) return usageError("cannot write the trace file '" + traceFile + "'");
    }

    try {
        platform::headless::Backend backend(
            platform::headless::BackendDef{.appId = MIRUDAN_APP_ID, .seed = seed.value_or(1)});
        backend.setStageSize({settings.stageWidth, settings.stageHeight});
        backend.trace().keepLines(false);
        backend.trace().streamTo(traceFile.empty() ? static_cast<std::ostream*>(&std::cout)
                                                   : &traceOut);
        if (!recordFile.empty()) {
            auto bound = backend.bindRecordFile(backend.appId(), recordFile, std::cerr,
                                                platform::store::ForeignFile::Refuse);
            if (!bound.writable() && bound.status != platform::store::LoadStatus::Fresh)
                return usageError("'--record " + recordFile + "' " + bound.problem +
                                  "; nothing was touched");
        }
        for (const auto& [sound, ms] : lengths) backend.setSoundDuration(sound, ms);

        runner::Session session(
            loaded.content->library, backend,
            runner::SessionDef{.frameRate = static_cast<double>(settings.frameRate),
                               .stageWidth = settings.stageWidth,
                               .stageHeight = settings.stageHeight});
        runner::ScriptRunner player(session, std::cerr);
        // An empty script still boots the game.
        if (script.commands.empty()) session.start();
        auto outcome = player.run(script);
        std::cout.flush();
        return static_cast<int>(outcome);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "mirudan-run: internal error: " << e.what() << "\n";
        return 1;
    }
}
