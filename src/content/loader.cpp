// SPDX-License-Identifier: MIT
#include "content/loader.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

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

}  // namespace

LoadResult loadDirectories(const std::vector<std::filesystem::path>& dirs,
                           const ExtraCheck& extra) {
    return guarded([&] {
        Gatherer gather(extra);
        for (const auto& dir : dirs) {
            gather.beginDirectory();
            std::error_code ec;
            if (!fs::is_directory(dir, ec)) {
                gather.addError({dir.string(), "", 0, 0, "no such content directory"});
                continue;
            }
            std::vector<fs::path> files;
            fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied,
                                                ec),
                end;
            for (; !ec && it != end; it.increment(ec)) {
                std::error_code entryEc;  // a dangling link is not a content file, nor a failure
                if (it->is_directory(entryEc) && it->path().filename() == "schema") {
                    it.disable_recursion_pending();
                } else if (it->is_regular_file(entryEc) && it->path().extension() == ".json") {
                    files.push_back(it->path());
                }
            }
            if (ec)
                gather.addError(
                    {dir.string(), "", 0, 0, "cannot list the directory: " + ec.message()});
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                std::ifstream in(file, std::ios::binary);
                std::ostringstream text;
                text << in.rdbuf();
                if (!in) {
                    gather.addError({file.string(), "", 0, 0, "cannot read the file"});
                    continue;
                }
                gather.addText(file.string(), text.str(), file.filename() == "settings.json", true);
            }
        }
        return gather.finish();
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
