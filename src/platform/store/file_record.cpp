// SPDX-License-Identifier: MIT
#include "platform/store/file_record.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>
#include <vector>

#include "base/parse.hpp"

namespace platform::store {

namespace {

constexpr std::string_view kHeader = "mirudan-record 1";

bool plainKeyByte(unsigned char c) {
    return c >= 0x21 && c <= 0x7e && c != '%';
}

std::string encodeKey(std::string_view key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : key) {
        if (plainKeyByte(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> decodeKey(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '%') {
            if (!plainKeyByte(static_cast<unsigned char>(c))) return std::nullopt;
            out += c;
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::string realText(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return base::writeReal(v);
}

template <class T>
bool parseWhole(std::string_view text, T& out) {
    if (text.empty() || text.front() == '+') return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

std::string errnoText(int err) {
    return std::strerror(err);
}

// Moves `from` to a name that does not exist yet; returns that name or empty.
std::filesystem::path moveAside(const std::filesystem::path& from, std::string& error) {
    std::string base = from.string() + ".corrupt-" + utcStamp();
    for (int n = 1; n < 1000; ++n) {
        std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
        // link() refuses to replace an existing file, so an earlier aside is never lost.
        if (::link(from.c_str(), candidate.c_str()) == 0) {
            ::unlink(from.c_str());
            return candidate;
        }
        if (errno == EEXIST) continue;
        // Hard links may be unsupported (some file systems, directories): check and rename.
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) == 0) continue;
        if (::rename(from.c_str(), candidate.c_str()) == 0) return candidate;
        error = errnoText(errno);
        return {};
    }
    error = "too many earlier set-aside files";
    return {};
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// What is at a record path, without opening anything but a regular file.
struct Probe {
    enum Kind { Missing, File, NotAFile, Unreadable } kind = Missing;
    std::filesystem::path target;  // the file itself (a symbolic link's target)
    std::string problem;
};

Probe probe(const std::filesystem::path& path) {
    Probe p;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return p;
        p.kind = Probe::Unreadable;
        p.problem = "cannot be read: " + errnoText(errno);
        return p;
    }
    p.target = path;
    if (S_ISLNK(st.st_mode)) {
        // Followed, so a record kept elsewhere through a link stays one record.
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) {
            int err = errno;
            p.kind = err == ENOENT ? Probe::NotAFile : Probe::Unreadable;
            p.problem = err == ENOENT
                            ? "is a symbolic link to nothing"
                            : "is a symbolic link that cannot be followed: " + errnoText(err);
            return p;
        }
        p.target = real;
        std::free(real);
        if (::stat(p.target.c_str(), &st) != 0) {
            p.kind = Probe::Unreadable;
            p.problem = "cannot be read: " + errnoText(errno);
            return p;
        }
        if (!S_ISREG(st.st_mode)) {
            p.kind = Probe::NotAFile;
            p.problem = std::string("is a symbolic link to ") + kindOf(st.st_mode) + " (" +
                        p.target.string() + "), not a record file";
            return p;
        }
    }
    if (!S_ISREG(st.st_mode)) {
        p.kind = Probe::NotAFile;
        p.problem = std::string("is ") + kindOf(st.st_mode) + ", not a record file";
        return p;
    }
    p.kind = Probe::File;
    return p;
}

// Reads a whole regular file, at most one byte over the limit. Never blocks on a FIFO
// that took the file's place meanwhile and refuses anything but a regular file.
std::optional<std::string> readFile(const std::filesystem::path& path, bool& notAFile,
                                    std::string& error) {
    notAFile = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot be read: " + errnoText(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        notAFile = true;
        error = std::string("is ") + kindOf(st.st_mode) + ", not a record file";
        return std::nullopt;
    }
    std::string bytes;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot be read: " + errnoText(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxRecordBytes) break;  // decode() says it is too large
    }
    ::close(fd);
    return bytes;
}

// Seconds since the epoch at the last boot, or 0 when unknown.
long long bootTime() {
    std::FILE* f = std::fopen("/proc/stat", "re");
    if (!f) return 0;
    char line[256];
    long long boot = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "btime %lld", &boot) == 1) break;
    }
    std::fclose(f);
    return boot;
}

}  // namespace

const char* typeName(const Value& value) {
    switch (value.index()) {
        case 0:
            return "int";
        case 1:
            return "real";
        default:
            return "bool";
    }
}

std::string encode(const Values& values) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [key, value] : values) {
        out += encodeKey(key);
        out += ' ';
        out += typeName(value);
        out += ' ';
        if (auto* i = std::get_if<std::int32_t>(&value)) {
            out += std::to_string(*i);
        } else if (auto* d = std::get_if<double>(&value)) {
            out += realText(*d);
        } else {
            out += std::get<bool>(value) ? "true" : "false";
        }
        out += '\n';
    }
    out += "end " + std::to_string(values.size()) + "\n";
    return out;
}

Decoded decode(std::string_view bytes) {
    auto fail = [](std::size_t line, const std::string& what) {
        return Decoded{std::nullopt, "line " + std::to_string(line) + ": " + what, Found::Broken};
    };
    if (bytes.empty()) return Decoded{std::nullopt, "the file is empty", Found::Foreign};
    // Our first line, or at least its first word, before anything else is judged.
    std::string_view first = bytes.substr(0, bytes.find('\n'));
    if (!first.starts_with("mirudan-record ")) {
        return Decoded{
            std::nullopt,
            "is not a save record (it does not begin with '" + std::string(kHeader) + "')",
            Found::Foreign};
    }
    if (first != kHeader && bytes.find('\n') != std::string_view::npos) {
        std::string version(first.substr(15, 20));
        for (char& c : version) c = (c >= '!' && c <= '~') ? c : '?';
        bool newer = !version.empty() &&
                     version.find_first_not_of("0123456789") == std::string::npos &&
                     (version.size() > 1 || version > "1");
        if (newer)
            return Decoded{
                std::nullopt,
                "is a save record of a newer version (" + version + ") than this game reads (1)",
                Found::Newer};
    }
    if (bytes.size() > kMaxRecordBytes)
        return Decoded{
            std::nullopt,
            "is larger than a record can be (over " + std::to_string(kMaxRecordBytes) + " bytes)",
            Found::Broken};
    Values values;
    std::size_t pos = 0, lineNo = 0;
    bool ended = false;
    while (pos < bytes.size()) {
        ++lineNo;
        auto nl = bytes.find('\n', pos);
        if (nl == std::string_view::npos) return fail(lineNo, "cut short (no line end)");
        std::string_view line = bytes.substr(pos, nl - pos);
        pos = nl + 1;
        if (ended) return fail(lineNo, "text after the closing line");
        if (lineNo == 1) {
            if (line != kHeader) return fail(1, "expected '" + std::string(kHeader) + "'");
            continue;
        }
        if (line.starts_with("end ")) {
            std::size_t count = 0;
            if (!parseWhole(line.substr(4), count)) return fail(lineNo, "bad entry count");
            if (count != values.size()) {
                return fail(lineNo, "closing line counts " + std::to_string(count) +
                                        " entries, found " + std::to_string(values.size()));
            }
            ended = true;
            continue;
        }
        auto s1 = line.find(' ');
        auto s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
        if (s2 == std::string_view::npos || line.find(' ', s2 + 1) != std::string_view::npos) {
            return fail(lineNo, "expected 'key type value'");
        }
        auto key = decodeKey(line.substr(0, s1));
        if (!key) return fail(lineNo, "bad key");
        auto type = line.substr(s1 + 1, s2 - s1 - 1);
        auto text = line.substr(s2 + 1);
        Value value;
        if (type == "int") {
            std::int32_t i = 0;
            if (!parseWhole(text, i)) return fail(lineNo, "bad int '" + std::string(text) + "'");
            value = i;
        } else if (type == "real") {
            auto real = base::readReal(text);
            double d = real.value_or(0);
            if (!real) return fail(lineNo, "bad real '" + std::string(text) + "'");
            value = d;
        } else if (type == "bool") {
            if (text != "true" && text != "false") {
                return fail(lineNo, "bad bool '" + std::string(text) + "'");
            }
            value = text == "true";
        } else {
            return fail(lineNo,
                        "unknown type '" + std::string(type) + "' (expected int, real, bool)");
        }
        if (!values.emplace(std::move(*key), value).second) return fail(lineNo, "key given twice");
    }
    if (!ended) return fail(lineNo + 1, "cut short (no closing line)");
    return Decoded{std::move(values), {}, Found::Record};
}

std::optional<std::string> writeAtomically(const std::filesystem::path& path,
                                           std::string_view bytes) {
    static std::atomic<unsigned> serial{0};
    if (bytes.size() > kMaxRecordBytes) {
        return "not written: the record would be " + std::to_string(bytes.size()) +
               " bytes, over the limit of " + std::to_string(kMaxRecordBytes);
    }
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::string tmp = path.string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                      std::to_string(serial.fetch_add(1));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot create " + tmp + ": " + errnoText(errno);
    auto abandon = [&](const std::string& what) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return std::optional<std::string>(what + " " + tmp + ": " + errnoText(err));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return abandon("cannot sync");
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return "cannot close " + tmp + ": " + errnoText(err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return "cannot replace " + path.string() + ": " + errnoText(err);
    }
    // The rename is durable only once the folder itself is synced.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return "cannot open folder " + folder.string() + ": " + errnoText(errno);
    int rc = ::fsync(dfd);
    int err = errno;
    ::close(dfd);
    if (rc != 0 && err != EINVAL)
        return "cannot sync folder " + folder.string() + ": " + errnoText(err);
    return std::nullopt;
}

Decoded read(const std::filesystem::path& path) {
    auto p = probe(path);
    if (p.kind == Probe::Missing) return Decoded{std::nullopt, "does not exist", Found::Foreign};
    if (p.kind != Probe::File) return Decoded{std::nullopt, p.problem, Found::Foreign};
    bool notAFile = false;
    std::string problem;
    auto bytes = readFile(p.target, notAFile, problem);
    if (!bytes) return Decoded{std::nullopt, problem, Found::Foreign};
    return decode(*bytes);
}

std::optional<std::string> whyNotReplaceable(const std::filesystem::path& path) {
    auto p = probe(path);
    if (p.kind == Probe::Missing) return std::nullopt;
    if (p.kind != Probe::File) return p.problem + "; it is left as it is";
    auto decoded = read(path);
    if (decoded.values) return std::nullopt;
    if (decoded.found == Found::Foreign && decoded.error.starts_with("is "))
        return decoded.error + "; it is left as it is";
    return "is not a save record that can be replaced (" + decoded.error + "); it is left as it is";
}

int removeStaleTemporaries(const std::filesystem::path& path) {
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const std::string prefix = path.filename().string() + ".tmp-";
    const long long boot = bootTime();
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        // Exactly <prefix><pid>-<serial>, both decimal: nothing else is ours.
        std::string_view rest = std::string_view(name).substr(prefix.size());
        auto dash = rest.find('-');
        long long pid = 0;
        unsigned long long n = 0;
        if (dash == std::string_view::npos || !parseWhole(rest.substr(0, dash), pid) ||
            !parseWhole(rest.substr(dash + 1), n) || pid <= 0 ||
            pid > std::numeric_limits<pid_t>::max())
            continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        bool writerGone = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        bool beforeBoot = boot > 0 && st.st_mtime < boot;
        // Our own PID names a writer of an earlier boot at best: we have not written yet.
        if (static_cast<pid_t>(pid) == ::getpid()) writerGone = beforeBoot;
        if ((writerGone || beforeBoot) && ::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

Loaded load(const std::filesystem::path& path, std::ostream& report, ForeignFile foreign) {
    Loaded out;
    auto tell = [&](const std::string& what) {
        report << "mirudan: save record " << path.string() << " " << what << "\n";
    };
    auto p = probe(path);
    if (p.kind == Probe::Unreadable || p.kind == Probe::NotAFile) {
        out.status = p.kind == Probe::Unreadable ? LoadStatus::Unreadable : LoadStatus::Refused;
        out.problem = p.problem;
        tell(p.problem +
             "; it is left as it is, the game starts from the defaults and "
             "progress will not be saved");
        return out;
    }
    out.writeTo = p.kind == Probe::File ? p.target : path;
    removeStaleTemporaries(out.writeTo);
    if (p.kind == Probe::Missing) return out;

    bool notAFile = false;
    std::string problem;
    auto bytes = readFile(p.target, notAFile, problem);
    if (!bytes) {
        // A read error says nothing about the contents: the file stays and is never
        // written over.
        out.status = notAFile ? LoadStatus::Refused : LoadStatus::Unreadable;
        out.problem = problem;
        out.writeTo.clear();
        tell(problem +
             "; it is left as it is, the game starts from the defaults and "
             "progress will not be saved");
        return out;
    }
    auto decoded = decode(*bytes);
    if (decoded.values) {
        out.status = LoadStatus::Loaded;
        out.values = std::move(*decoded.values);
        return out;
    }
    out.problem = decoded.error;
    if (decoded.found == Found::Newer ||
        (decoded.found == Found::Foreign && foreign == ForeignFile::Refuse)) {
        out.status = LoadStatus::Refused;
        out.writeTo.clear();
        tell(decoded.error + "; it is left as it is and progress will not be saved");
        return out;
    }
    out.status = LoadStatus::SetAside;
    std::string moveError;
    out.setAside = moveAside(p.target, moveError);
    report << "mirudan: save record " << path.string() << ": " << decoded.error << "; ";
    if (!out.setAside.empty()) {
        report << "kept it as " << out.setAside.string();
    } else {
        report << "could not move it aside (" << moveError << ")";
    }
    report << " and started from an empty record\n";
    return out;
}

std::filesystem::path recordFileFor(const std::filesystem::path& folder, std::string_view appId) {
    std::string name;
    for (char c : appId) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        name += ok ? c : '_';
    }
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) name = "_" + name;
    return folder / (name + ".record");
}

FileRecord::FileRecord(std::filesystem::path path, Writer writer, ForeignFile foreign)
    : path_(std::move(path)), writer_(std::move(writer)) {
    loaded_ = load(path_, std::cerr, foreign);
    values_ = loaded_.values;
    if (!writer_) {
        // Reports a failure once, then again only after a write has succeeded.
        writer_ = [failing = false](const std::filesystem::path& p, std::string bytes) mutable {
            auto error = writeAtomically(p, bytes);
            if (error && !failing)
                std::cerr << "mirudan: save record not written: " << *error << "\n";
            failing = error.has_value();
        };
    }
}

std::optional<Value> MemoryRecord::get(const std::string& key) {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryRecord::set(const std::string& key, Value value) {
    values_[key] = value;
}

void FileRecord::flush() {
    if (!loaded_.writable()) return;  // load() said why, once
    writer_(loaded_.writeTo, encode(values_));
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

}  // namespace platform::store
