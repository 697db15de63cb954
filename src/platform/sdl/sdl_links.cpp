// SPDX-License-Identifier: MIT
#include "sdl_links.hpp"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace platform::sdl {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The links that failed once; they are not told again.
std::mutex gToldMutex;
std::set<std::string> gTold;

void tellOnce(const std::string& url, const std::string& why) {
    std::lock_guard lock(gToldMutex);
    if (!gTold.insert(url).second) return;
    std::fprintf(stderr, "mirudan: cannot open link '%s': %s\n", url.c_str(), why.c_str());
}

#ifdef __linux__
// Runs a program found on PATH with its output to /dev/null (or to `out`), and waits.
// Returns its exit status, or -1 when it could not start.
int run(const std::vector<std::string>& args, std::string* out = nullptr) {
    int pipeFds[2] = {-1, -1};
    if (out && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        close(pipeFds[1]);
        if (spawned == 0) {
            char buffer[256];
            ssize_t n;
            while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
                out->append(buffer, static_cast<std::size_t>(n));
        }
        close(pipeFds[0]);
    }
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a program is registered for the URL scheme (x-scheme-handler/<scheme>).
bool hasHandler(const std::string& scheme) {
    std::string answer;
    if (run({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme}, &answer) != 0)
        return false;
    return answer.find_first_not_of(" \t\r\n") != std::string::npos;
}

void openNow(const std::string& url) {
    std::string target = url;
    std::string scheme = urlScheme(url);
    if (auto web = webShareFallback(url); web && !hasHandler(scheme)) target = *web;
    int status = run({"xdg-open", target});
    if (status == -1)
        tellOnce(target, "xdg-open is not installed (Debian: xdg-utils)");
    else if (status != 0)
        tellOnce(target, "no program opens it (xdg-open exit " + std::to_string(status) + ")");
}
#else
void openNow(const std::string& url) {
    if (SDL_OpenURL(url.c_str()) != 0) tellOnce(url, SDL_GetError());
}
#endif

}  // namespace

std::string percentEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string urlScheme(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '-' || c == '.';
        if (!ok) return {};
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme;
}

std::optional<std::string> webShareFallback(std::string_view url) {
    struct Service {
        std::string_view appPrefix, webPrefix;
    };
    static constexpr Service services[] = {
        {"twitter://post?message=", "https://twitter.com/intent/tweet?text="},
        {"line://msg/text/?", "https://line.me/R/msg/text/?"},
    };
    for (const auto& s : services) {
        if (startsWith(url, s.appPrefix))
            return std::string(s.webPrefix) +
                   percentEncode(percentDecode(url.substr(s.appPrefix.size())));
    }
    return std::nullopt;
}

std::string publicSiteUrl(std::string_view url, std::string_view ownHost,
                          std::string_view publicHost) {
    constexpr std::string_view prefix = "https://";
    if (ownHost.empty() || urlScheme(url) != "https" || url.substr(prefix.size() - 2, 2) != "//")
        return std::string(url);
    std::string_view rest = url.substr(prefix.size());
    // The authority ends at the path, query or fragment; one with user info, or anything
    // else that is not exactly our own address, is left alone.
    std::size_t end = rest.find_first_of("/?#");
    if (rest.substr(0, end) != ownHost) return std::string(url);
    std::string out(prefix);
    out += publicHost;
    if (end != std::string_view::npos) out += rest.substr(end);
    return out;
}

void SystemLinks::setOwnSite(std::string ownHost, std::string publicHost) {
    ownHost_ = std::move(ownHost);
    publicHost_ = std::move(publicHost);
}

void SystemLinks::open(const std::string& url) {
    // The system's browser does not trust our own site's certificate, and the address dies
    // with the game: it gets the public site's page instead.
    std::string target = publicSiteUrl(url, ownHost_, publicHost_);
    // Asking for a handler and starting the opener take a while: never on the event thread.
    std::thread([target] { openNow(target); }).detach();
}

}  // namespace platform::sdl
