// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Loaded with LD_PRELOAD into a program under test: readdir() of one folder
// fails part way, as on a failing card or a dropped share; removals and
// renames take their time, so that a signal can arrive in the middle.
//   PAIRSWEEP_FAIL_READDIR_IN     the folder's path, as /proc shows it
//   PAIRSWEEP_FAIL_READDIR_AFTER  how many entries it yields before failing
//   PAIRSWEEP_FAIL_READDIR_ERRNO  the error (default EIO)
//   PAIRSWEEP_SLOW_REMOVALS_MS    a pause before each unlinkat() and every
//                                 rename(), renameat() and renameat2()
//   PAIRSWEEP_SLOW_READDIR_IN     a folder that is slow to read, as /proc shows it
//   PAIRSWEEP_SLOW_READDIR_MS     the pause before each readdir() of it
//   PAIRSWEEP_FAIL_FLOCK_ERRNO    every flock() fails with this error, as on a
//                                 file system that offers no locks (ENOLCK)
//   PAIRSWEEP_REMOVAL_GATE        "A:B", two descriptors of the process: each
//                                 unlinkat() writes a byte to A, then waits
//                                 for a byte (or the end) on B before it acts
//                                 (see removalgate.h)
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

namespace {

// The folder a stream reads.
std::string folderOf(DIR* stream)
{
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(dirfd(stream));
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    return length < 0 ? std::string() : std::string(path, static_cast<std::size_t>(length));
}

// How many entries this stream has yielded; one stream at a time is counted,
// which is all the tests need.
thread_local DIR* counted = nullptr;
thread_local long yielded = 0;

bool shouldFail(DIR* stream)
{
    const char* folder = std::getenv("PAIRSWEEP_FAIL_READDIR_IN");
    const char* after = std::getenv("PAIRSWEEP_FAIL_READDIR_AFTER");
    if (!folder || !after || folderOf(stream) != folder)
        return false;
    if (counted != stream) {
        counted = stream;
        yielded = 0;
    }
    return yielded++ >= std::atol(after);
}

int failure()
{
    const char* error = std::getenv("PAIRSWEEP_FAIL_READDIR_ERRNO");
    return error ? std::atoi(error) : EIO;
}

void takeTime()
{
    if (const char* milliseconds = std::getenv("PAIRSWEEP_SLOW_REMOVALS_MS")) {
        const long ms = std::atol(milliseconds);
        const timespec wait{ms / 1000, (ms % 1000) * 1000000};
        nanosleep(&wait, nullptr);
    }
}

// A removal that waits until a test lets it through, having told the test
// that it arrived.
void waitAtGate()
{
    const char* gate = std::getenv("PAIRSWEEP_REMOVAL_GATE");
    if (!gate)
        return;
    char* rest = nullptr;
    const long arrived = std::strtol(gate, &rest, 10);
    if (*rest != ':')
        return;
    const long through = std::strtol(rest + 1, nullptr, 10);
    char byte = 'x';
    while (write(static_cast<int>(arrived), &byte, 1) < 0 && errno == EINTR) {
    }
    while (read(static_cast<int>(through), &byte, 1) < 0 && errno == EINTR) {
    }
}

// A slow card or share: each entry of the folder takes its time to come.
void takeReadingTime(DIR* stream)
{
    const char* folder = std::getenv("PAIRSWEEP_SLOW_READDIR_IN");
    const char* milliseconds = std::getenv("PAIRSWEEP_SLOW_READDIR_MS");
    if (!folder || !milliseconds || folderOf(stream) != folder)
        return;
    const long ms = std::atol(milliseconds);
    const timespec wait{ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&wait, nullptr);
}

}  // namespace

extern "C" {

int unlinkat(int folder, const char* name, int flags)
{
    static auto real = reinterpret_cast<int (*)(int, const char*, int)>(dlsym(RTLD_NEXT, "unlinkat"));
    waitAtGate();
    takeTime();
    return real(folder, name, flags);
}

int rename(const char* from, const char* to)
{
    static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    takeTime();
    return real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static auto real = reinterpret_cast<int (*)(int, const char*, int, const char*)>(dlsym(RTLD_NEXT, "renameat"));
    takeTime();
    return real(fromFolder, from, toFolder, to);
}

int flock(int fd, int operation)
{
    static auto real = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "flock"));
    if (const char* error = std::getenv("PAIRSWEEP_FAIL_FLOCK_ERRNO")) {
        errno = std::atoi(error);
        return -1;
    }
    return real(fd, operation);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    static auto real =
        reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned int)>(dlsym(RTLD_NEXT, "renameat2"));
    takeTime();
    return real(fromFolder, from, toFolder, to, flags);
}

dirent* readdir(DIR* stream)
{
    static auto real = reinterpret_cast<dirent* (*)(DIR*)>(dlsym(RTLD_NEXT, "readdir"));
    takeReadingTime(stream);
    if (shouldFail(stream)) {
        errno = failure();
        return nullptr;
    }
    return real(stream);
}

dirent64* readdir64(DIR* stream)
{
    static auto real = reinterpret_cast<dirent64* (*)(DIR*)>(dlsym(RTLD_NEXT, "readdir64"));
    takeReadingTime(stream);
    if (shouldFail(stream)) {
        errno = failure();
        return nullptr;
    }
    return real(stream);
}
}
