// SPDX-License-Identifier: MIT
// A preloaded library that makes file calls fail, for the fault table (faults.sh):
//
//   MIRUDAN_FAULT=OP:MODE   OP: open, write, fsync, rename, close, read or vanish
//                           MODE: once (the first matching call) or always
//   MIRUDAN_FAULT_MATCH=S   only files whose path contains S (default ".record")
//
// open fails with EACCES, write with ENOSPC, fsync, close and read with EIO (close
// really closes first), rename with EIO. vanish removes the matching file's folder, with
// everything in it, just before the first matching open, and then lets the open go on.
// Release builds only: a sanitizer runtime must come first in the library list.

#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdarg.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Fault {
    std::string op, match = ".record";
    bool always = false, spent = false, read = false;
    Fault() {
        const char* wanted = std::getenv("MIRUDAN_FAULT");
        if (const char* m = std::getenv("MIRUDAN_FAULT_MATCH")) match = m;
        if (!wanted) return;
        std::string s = wanted;
        auto colon = s.find(':');
        op = s.substr(0, colon);
        always = colon != std::string::npos && s.substr(colon + 1) == "always";
        read = true;
    }
    // Whether this call of `what` should fail now.
    bool strike(const char* what) {
        if (!read || op != what || (spent && !always)) return false;
        spent = true;
        return true;
    }
};

Fault& fault() {
    static Fault f;
    return f;
}

bool tracked[65536];

bool matches(const char* path) {
    return path && std::strstr(path, fault().match.c_str()) != nullptr;
}

bool trackedFd(int fd) {
    return fd >= 0 && fd < 65536 && tracked[fd];
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int removeOne(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

int openCommon(const char* fn, int dirfd, const char* path, int flags, mode_t mode) {
    if (matches(path)) {
        if (fault().strike("vanish")) {
            std::string folder = path;
            auto slash = folder.rfind('/');
            if (slash != std::string::npos) {
                folder.resize(slash);
                ::nftw(folder.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
            }
        }
        if (fault().strike("open")) {
            errno = EACCES;
            return -1;
        }
    }
    int fd;
    if (std::strcmp(fn, "openat") == 0 || std::strcmp(fn, "openat64") == 0)
        fd = real<int (*)(int, const char*, int, ...)>(fn)(dirfd, path, flags, mode);
    else
        fd = real<int (*)(const char*, int, ...)>(fn)(path, flags, mode);
    if (fd >= 0 && fd < 65536) tracked[fd] = matches(path);
    return fd;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    return openCommon("open", AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    return openCommon("open64", AT_FDCWD, path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    return openCommon("openat", dirfd, path, flags, mode);
}

ssize_t write(int fd, const void* buf, size_t n) {
    if (trackedFd(fd) && fault().strike("write")) {
        errno = ENOSPC;
        return -1;
    }
    return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, n);
}

ssize_t read(int fd, void* buf, size_t n) {
    if (trackedFd(fd) && fault().strike("read")) {
        errno = EIO;
        return -1;
    }
    return real<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}

int fsync(int fd) {
    if (trackedFd(fd) && fault().strike("fsync")) {
        errno = EIO;
        return -1;
    }
    return real<int (*)(int)>("fsync")(fd);
}

int close(int fd) {
    bool strike = trackedFd(fd) && fault().strike("close");
    if (fd >= 0 && fd < 65536) tracked[fd] = false;
    int rc = real<int (*)(int)>("close")(fd);
    if (strike) {
        errno = EIO;
        return -1;
    }
    return rc;
}

int rename(const char* from, const char* to) {
    if ((matches(from) || matches(to)) && fault().strike("rename")) {
        errno = EIO;
        return -1;
    }
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

}  // extern "C"
