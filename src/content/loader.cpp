// SPDX-License-Identifier: MIT
#include "content/loader.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "content/compact.hpp"
#include "content/json_source.hpp"
#include "content/reader.hpp"

namespace content {

namespace {

namespace fs = std::filesystem;

// Gathers files into one content: reads each, merges its clips, remembers its text so
// every later error can be given a line.
class Gatherer {
public:
    explicit Gatherer(const ExtraCheck& extra) : extra_(extra) {}

    /// Starts a new directory: ids defined before it may be replaced, not repeated inside it.
    void beginDirectory() { idsInDirectory_.clear(); }

    /// `onDisk`: the file lives at its name, so its "$schema" path can be followed.
    void addText(const std::string& file, std::string text, bool isSettings, bool onDisk) {
        fileOrder_.emplace(file, fileOrder_.size());
        std::vector<Error> errors;
        auto source = std::make_unique<JsonSource>(file, std::move(text), errors);
        ++content_.fileCount;
        if (source->parsed()) {
            if (onDisk) checkSchemaPath(file, source->value(), isSettings, errors);
            if (isSettings) {
                std::string font = content_.settings.font;
                readSettings(source->value(), file, content_.settings, errors);
                content_.settingsFile = file;
                if (content_.settings.font != font) checkFont(file, errors);
            } else {
                std::vector<clip::ClipDef> clips;
                readClips(source->value(), file, clips, errors);
                for (auto& def : clips) {
                    auto [it, fresh] = idsInDirectory_.emplace(def.id, file);
                    if (!fresh) {
                        errors.push_back(
                            {file, "/clips" + pointerStep(def.id), 0, 0,
                             "clip '" + def.id + "' is already defined in " + it->second});
                        continue;
                    }
                    content_.clipFiles[def.id] = file;
                    content_.library.add(std::move(def));
                }
            }
        }
        source->dropValue();  // read: only its text is needed now, to place later errors
        for (auto& e : errors) source->locate(e);
        errors_.insert(errors_.end(), errors.begin(), errors.end());
        sources_[file] = std::move(source);
    }

    void addError(Error e) {
        fileOrder_.emplace(e.file, fileOrder_.size());
        errors_.push_back(std::move(e));
    }

    LoadResult finish() {
        for (auto& e : validate(content_, extra_)) {
            if (auto it = sources_.find(e.file); it != sources_.end()) it->second->locate(e);
            errors_.push_back(std::move(e));
        }
        // Files in the order they were read (lines from outside any file last), then by place.
        auto order = [&](const std::string& file) {
            auto it = fileOrder_.find(file);
            return it == fileOrder_.end() ? fileOrder_.size() : it->second;
        };
        std::stable_sort(errors_.begin(), errors_.end(), [&](const Error& a, const Error& b) {
            if (a.file != b.file) return order(a.file) < order(b.file);
            return std::pair(a.line, a.column) < std::pair(b.line, b.column);
        });
        LoadResult result;
        result.errors = std::move(errors_);
        if (result.errors.empty()) result.content = std::move(content_);
        return result;
    }

private:
    // A font given as a path (it has a '/') must exist; a relative one is taken from the
    // settings file's directory. A bare name is a family, left to the renderer.
    // "$schema" must lead, from the file, to the schema of its kind, or editors cannot help.
    static void checkSchemaPath(const std::string& file, const nlohmann::json& root,
                                bool isSettings, std::vector<Error>& errors) {
        if (!root.is_object()) return;
        auto it = root.find("$schema");
        if (it == root.end() || !it->is_string()) return;  // the reader reports it
        const char* wanted = isSettings ? "settings.schema.json" : "content.schema.json";
        fs::path path = fs::path(file).parent_path() / it->get<std::string>();
        std::error_code ec;
        if (path.filename() != wanted) {
            errors.push_back({file, "/$schema", 0, 0,
                              std::string("expected a path to ") + wanted + ", got '" +
                                  it->get<std::string>() + "'"});
        } else if (!fs::is_regular_file(path, ec)) {
            errors.push_back(
                {file, "/$schema", 0, 0, "no such schema file '" + path.string() + "'"});
        }
    }

    void checkFont(const std::string& settingsFile, std::vector<Error>& errors) {
        auto& font = content_.settings.font;
        if (font.find('/') == std::string::npos) return;
        fs::path path(font);
        if (path.is_relative()) path = fs::path(settingsFile).parent_path() / path;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            errors.push_back(
                {settingsFile, "/font", 0, 0, "no such font file '" + path.string() + "'"});
            return;
        }
        font = path.string();
    }

    const ExtraCheck& extra_;
    Content content_;
    std::vector<Error> errors_;
    std::map<std::string, std::string> idsInDirectory_;
    std::map<std::string, std::size_t> fileOrder_;
    std::map<std::string, std::unique_ptr<JsonSource>> sources_;
};

bool isSettingsFile(std::string_view name) {
    constexpr std::string_view kName = "settings.json";
    return name == kName ||
           (name.size() > kName.size() && name.substr(name.size() - kName.size()) == kName &&
            name[name.size() - kName.size() - 1] == '/');
}

// Whatever goes wrong inside (memory, the file system) comes back as an error, not a throw.
template <class Load>
LoadResult guarded(Load&& load) {
    try {
        return load();
    } catch (const std::exception& e) {
        LoadResult r;
        r.errors.push_back({"", "", 0, 0, std::string("content could not be loaded: ") + e.what()});
        return r;
    }
}

// Every *.json under `dir`, recursively; schema/ folders only when `withSchemas`.
void listJson(const fs::path& dir, bool withSchemas, std::vector<fs::path>& files,
              std::error_code& ec) {
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec),
        end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code entryEc;  // a dangling link is not a content file, nor a failure
        if (it->is_directory(entryEc) && it->path().filename() == "schema") {
            if (!withSchemas) it.disable_recursion_pending();
        } else if (it->is_regular_file(entryEc) && it->path().extension() == ".json") {
            files.push_back(it->path());
        }
    }
}

// The whole file into `out` (its storage reused), read at its size in one go.
bool readInto(const fs::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return false;
    auto size = static_cast<std::streamoff>(in.tellg());
    if (size < 0) return false;
    out.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(out.data(), size);
    return in.gcount() == size;
}

std::optional<std::string> slurp(const fs::path& file) {
    std::string text;
    if (!readInto(file, text)) return std::nullopt;
    return text;
}

// One content directory as read from the disk.
struct ReadDir {
    fs::path dir;
    std::optional<std::string> error;  // the directory's own problem
    struct File {
        fs::path path;
        std::optional<std::string> text;  // nullopt: it could not be read
    };
    std::vector<File> files;  // in sorted path order
};

ReadDir readDir(const fs::path& dir) {
    ReadDir out{dir, std::nullopt, {}};
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        out.error = "no such content directory";
        return out;
    }
    std::vector<fs::path> files;
    listJson(dir, false, files, ec);
    if (ec) out.error = "cannot list the directory: " + ec.message();
    std::sort(files.begin(), files.end());
    for (auto& file : files) {
        auto text = slurp(file);
        out.files.push_back({std::move(file), std::move(text)});
    }
    return out;
}

LoadResult gatherAll(std::vector<ReadDir> dirs, const ExtraCheck& extra) {
    Gatherer gather(extra);
    for (auto& dir : dirs) {
        gather.beginDirectory();
        if (dir.error) gather.addError({dir.dir.string(), "", 0, 0, *dir.error});
        for (auto& file : dir.files) {
            if (!file.text) {
                gather.addError({file.path.string(), "", 0, 0, "cannot read the file"});
                continue;
            }
            gather.addText(file.path.string(), std::move(*file.text),
                           file.path.filename() == "settings.json", true);
        }
    }
    return gather.finish();
}

// The hash of every directory's name and each file's path and bytes, schemas included
// (the content names them); nullopt when anything could not be read. The files are read
// one at a time into one buffer: only the hash is kept.
std::optional<std::uint64_t> hashDirs(const std::vector<fs::path>& dirs) {
    Hasher h;
    std::string text;
    for (const auto& dir : dirs) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) return std::nullopt;
        std::vector<fs::path> files;
        listJson(dir, true, files, ec);
        if (ec) return std::nullopt;
        std::sort(files.begin(), files.end());
        h.add("dir");
        h.add(dir.string());
        for (const auto& file : files) {
            if (!readInto(file, text)) return std::nullopt;
            h.add("file");
            h.add(file.string());
            h.add(text);
        }
    }
    return h.value();
}

bool writeWhole(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // Written aside and renamed over: a reader never sees half a file.
    fs::path aside = file;
    aside += ".new-" + std::to_string(::getpid());
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(aside, ec);
            return false;
        }
    }
    fs::rename(aside, file, ec);
    if (ec) fs::remove(aside, ec);
    return !ec;
}

// A font path the content names must still be there (the loader checked it when it read).
bool fontStillThere(const Content& c) {
    const auto& font = c.settings.font;
    std::error_code ec;
    return font.find('/') == std::string::npos || fs::is_regular_file(font, ec);
}

}  // namespace

LoadResult loadDirectories(const std::vector<std::filesystem::path>& dirs,
                           const ExtraCheck& extra) {
    return guarded([&] {
        std::vector<ReadDir> read;
        for (const auto& dir : dirs) read.push_back(readDir(dir));
        return gatherAll(std::move(read), extra);
    });
}

LoadResult loadDirectoriesCached(const std::vector<std::filesystem::path>& dirs,
                                 const ExtraCheck& extra, const std::filesystem::path& cacheFile,
                                 CacheUse* use) {
    return guarded([&] {
        auto tell = [&](CacheUse u) {
            if (use) *use = u;
        };
        auto json = [&] {
            std::vector<ReadDir> read;
            for (const auto& dir : dirs) read.push_back(readDir(dir));
            return gatherAll(std::move(read), extra);
        };
        auto hash = hashDirs(dirs);
        if (!hash) {
            tell(CacheUse::NotWritten);
            return json();
        }
        CompactKey key{programStamp(), *hash};
        if (auto bytes = slurp(cacheFile)) {
            auto content = decodeCompact(*bytes, key);
            if (content && fontStillThere(*content)) {
                tell(CacheUse::Read);
                LoadResult r;
                r.content = std::move(content);
                return r;
            }
        }
        // Files that change after they were hashed leave a copy under the older hash,
        // which the next start refuses.
        auto r = json();
        bool written = r.ok() && writeWhole(cacheFile, encodeCompact(*r.content, key));
        tell(written ? CacheUse::Written : CacheUse::NotWritten);
        return r;
    });
}

LoadResult loadString(std::string_view json, std::string_view fileName, const ExtraCheck& extra) {
    return guarded([&] {
        Gatherer gather(extra);
        gather.beginDirectory();
        gather.addText(std::string(fileName), std::string(json), isSettingsFile(fileName), false);
        return gather.finish();
    });
}

}  // namespace content
