// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Loaded with LD_PRELOAD into a program under test, it stands in for another
// process that changes the tree at one fixed point of the program's work, and
// writes down what it did, so that a test can tell that the race it set up
// took place.
//   PAIRSWEEP_STANDIN_AT    when to act, once (several moments separated by
//                           ",", each with its own steps): "unlinkat#N", "renameat2#N",
//                           "renameat#N" (right before the program's Nth call
//                           of it), "fstatat:NAME#N" (right before its Nth
//                           status read of an entry of that name), or
//                           "opendir:PATH:N" (the Nth reading of the folder
//                           PATH begins), "withdraw#N" (right before the Nth
//                           move of a listed file out of its folder, aside or
//                           into the trash), "putback#N" (right before the
//                           Nth move back), "claim#N" (right before the
//                           program's Nth call that takes a name outside its
//                           own folders and the trash: a plain rename, a
//                           link or a symbolic link from there, a file made
//                           with O_CREAT | O_EXCL); or every time:
//                           "withdraw%N" (right before every Nth withdrawal)
//   PAIRSWEEP_STANDIN_DO    what to do, steps separated by "|" (and the
//                           steps of each moment by ";"): "unlink P",
//                           "rename P Q", "symlink TARGET P", "rewrite P",
//                           "replace P" (a new file renamed over P), "touch
//                           P", "kill PID", "await P" (until P exists, a
//                           minute at most); in a step, "%D" stands for the
//                           folder of the call's name, "%N" for the name and
//                           "%S" for the name without its last extension
//   PAIRSWEEP_STANDIN_KILL_AT  a moment as above at which the program is
//                           killed with SIGKILL, right before that call; or
//                           "write:NAME#N", right before its Nth write() into
//                           a file of that name
//   PAIRSWEEP_STANDIN_LOG   the file it writes each step and its outcome to
//   PAIRSWEEP_STANDIN_FAIL  "NAME=ERRNO,...": faccessat() and fstatat() of
//                           these names (in any folder) fail with that error
//   PAIRSWEEP_STANDIN_FAIL_UNLINK  "NAME=ERRNO,...": unlinkat() of these
//                           names fails with that error in the pass's own
//                           folders (its private folders, a trash's files)
//   PAIRSWEEP_STANDIN_NO_INOTIFY  when set, inotify is not to be had
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex acting;
std::vector<bool> done;
int readings = 0;
int unlinks = 0;
int renames = 0;
int plainRenames = 0;
int claims = 0;
std::map<std::string, int> writes;
std::map<std::string, int> lookups;

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

void note(const std::string& line)
{
    const char* log = std::getenv("PAIRSWEEP_STANDIN_LOG");
    if (!log)
        return;
    if (FILE* file = std::fopen(log, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

int step_(const std::vector<std::string>& words)
{
    const std::string& verb = words[0];
    if (verb == "unlink" && words.size() == 2)
        return ::unlink(words[1].c_str());
    if (verb == "rename" && words.size() == 3)
        return ::rename(words[1].c_str(), words[2].c_str());
    if (verb == "symlink" && words.size() == 3)
        return ::symlink(words[1].c_str(), words[2].c_str());
    if (verb == "touch" && words.size() == 2) {
        const int fd = ::open(words[1].c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        return fd < 0 ? -1 : ::close(fd);
    }
    if (verb == "rewrite" && words.size() == 2) {
        // The same file written anew in place: another size, another time.
        const int fd = ::open(words[1].c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0)
            return -1;
        const bool written = ::write(fd, "rewritten by another program", 28) == 28;
        ::close(fd);
        return written ? 0 : -1;
    }
    if (verb == "replace" && words.size() == 2) {
        // As an import tool writes a new photo: whole, then renamed over.
        const std::string fresh = words[1] + ".new";
        const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return -1;
        const bool written = ::write(fd, "a new photo", 11) == 11;
        ::close(fd);
        return written ? ::rename(fresh.c_str(), words[1].c_str()) : -1;
    }
    if (verb == "kill" && words.size() == 2)
        return ::kill(static_cast<pid_t>(std::atol(words[1].c_str())), SIGKILL);
    if (verb == "await" && words.size() == 2) {
        for (int tries = 0; tries < 6000; ++tries) {
            if (::access(words[1].c_str(), F_OK) == 0)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        errno = ETIMEDOUT;
        return -1;
    }
    errno = EINVAL;
    return -1;
}

std::string folderOf(int fd);

std::string withCall(std::string step, const std::string& folder, const std::string& name)
{
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"%D", folder}, {"%N", name}, {"%S", stem}})
        for (auto at = step.find(mark); at != std::string::npos; at = step.find(mark, at + value.size()))
            step.replace(at, mark.size(), value);
    return step;
}

// Takes the steps once, at the first moment that matches, or at every
// moment of a recurring one; kills the program at its moment.
void standIn(const std::string& moment, int folder = -1, const char* name = nullptr)
{
    const char* kill = std::getenv("PAIRSWEEP_STANDIN_KILL_AT");
    if (kill && moment == kill) {
        note("killed at " + moment);
        ::kill(::getpid(), SIGKILL);
    }
    const char* at = std::getenv("PAIRSWEEP_STANDIN_AT");
    const char* what = std::getenv("PAIRSWEEP_STANDIN_DO");
    if (!at || !what)
        return;
    const std::vector<std::string> moments = split(at, ',');
    const std::vector<std::string> steps = split(what, ';');
    std::size_t which = 0;
    while (which < moments.size() && moments[which] != moment)
        ++which;
    if (which == moments.size() || which >= steps.size())
        return;
    const std::lock_guard lock(acting);
    done.resize(moments.size());
    const bool recurring = moment.find('%') != std::string::npos;
    if (done[which] && !recurring)
        return;
    done[which] = true;
    const std::string folderPath = folder >= 0 ? folderOf(folder) : std::string();
    for (const std::string& line : split(steps[which], '|')) {
        const std::string step = withCall(line, folderPath, name ? name : "");
        const int result = step_(split(step, ' '));
        note((result == 0 ? "did: " : "failed: ") + step + (result == 0 ? "" : std::string(": ") + strerror(errno)));
    }
}

// The error chosen for lookups of this name, or 0.
int failureFor(const char* path, const char* variable = "PAIRSWEEP_STANDIN_FAIL")
{
    const char* fail = std::getenv(variable);
    if (!fail || !path)
        return 0;
    const char* slash = std::strrchr(path, '/');
    const std::string name = slash ? slash + 1 : path;
    for (const std::string& rule : split(fail, ',')) {
        const auto equals = rule.find('=');
        if (equals != std::string::npos && rule.substr(0, equals) == name) {
            note("refused: " + name);
            return std::atoi(rule.c_str() + equals + 1);
        }
    }
    return 0;
}

std::string folderOf(int fd)
{
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    return length < 0 ? std::string() : std::string(path, static_cast<std::size_t>(length));
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

bool passOwn(int folder);

int unlinkat(int folder, const char* name, int flags)
{
    static auto real = next<int (*)(int, const char*, int)>("unlinkat");
    standIn("unlinkat#" + std::to_string(++unlinks), folder, name);
    if (std::getenv("PAIRSWEEP_STANDIN_FAIL_UNLINK") && passOwn(folder))
        if (const int error = failureFor(name, "PAIRSWEEP_STANDIN_FAIL_UNLINK")) {
            errno = error;
            return -1;
        }
    return real(folder, name, flags);
}

// A folder of the pass's own, or the trash's: what the pass moves there from
// the folder it holds is a withdrawal, what it moves from there is a move
// back.
bool passOwn(int folder)
{
    const std::string path = folderOf(folder);
    const auto slash = path.rfind('/');
    return path.compare(slash + 1, 17, ".pairsweep-aside-") == 0 || path.ends_with("/files");
}

// The program takes a name in a folder of the user's: the moment that a
// move back which merely found the name free would lose a photo at.
void claiming(int folder, const char* name)
{
    const char* at = std::getenv("PAIRSWEEP_STANDIN_AT");
    if (!at || std::string(at).find("claim#") == std::string::npos)
        return;
    const std::string path = folderOf(folder);
    if (passOwn(folder) || path.ends_with("/info"))
        return;
    int count = 0;
    {
        const std::lock_guard lock(acting);
        count = ++claims;
    }
    standIn("claim#" + std::to_string(count), folder, name);
}

int renameat2(int from, const char* fromName, int to, const char* toName, unsigned int flags)
{
    static auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    const int count = ++renames;
    standIn("renameat2#" + std::to_string(count), from, fromName);
    // A withdrawal moves a name out of the folder the pass holds, into a
    // folder of its own or the trash; a move back goes the other way. Both
    // are counted apart from other renames (a trash record's).
    static int withdrawals = 0;
    static int putBacks = 0;
    if (passOwn(to)) {
        const int withdrawal = ++withdrawals;
        standIn("withdraw#" + std::to_string(withdrawal), from, fromName);
        if (const char* at = std::getenv("PAIRSWEEP_STANDIN_AT"); at && std::strncmp(at, "withdraw%", 9) == 0) {
            if (withdrawal % std::atoi(at + 9) == 0)
                standIn(at, from, fromName);
        }
    } else if (passOwn(from)) {
        standIn("putback#" + std::to_string(++putBacks), to, toName);
    }
    return real(from, fromName, to, toName, flags);
}

int renameat(int from, const char* fromName, int to, const char* toName)
{
    static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    standIn("renameat#" + std::to_string(++plainRenames));
    if (passOwn(from))
        claiming(to, toName);
    return real(from, fromName, to, toName);
}

ssize_t write(int fd, const void* data, size_t size)
{
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    const char* kill = std::getenv("PAIRSWEEP_STANDIN_KILL_AT");
    if (kill && std::strncmp(kill, "write:", 6) == 0) {
        const std::string path = folderOf(fd);
        const std::string name = path.substr(path.rfind('/') + 1);
        int count = 0;
        {
            const std::lock_guard lock(acting);
            count = ++writes[name];
        }
        standIn("write:" + name + "#" + std::to_string(count));
    }
    return real(fd, data, size);
}

int linkat(int from, const char* fromName, int to, const char* toName, int flags)
{
    static auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (passOwn(from))
        claiming(to, toName);
    return real(from, fromName, to, toName, flags);
}

int symlinkat(const char* target, int folder, const char* name)
{
    static auto real = next<int (*)(const char*, int, const char*)>("symlinkat");
    claiming(folder, name);
    return real(target, folder, name);
}

int openat(int folder, const char* name, int flags, ...)
{
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0 && folder != AT_FDCWD)
        claiming(folder, name);
    return real(folder, name, flags, mode);
}

DIR* fdopendir(int fd)
{
    static auto real = next<DIR* (*)(int)>("fdopendir");
    if (std::getenv("PAIRSWEEP_STANDIN_AT")) {
        const std::string folder = folderOf(fd);
        int count = 0;
        {
            const std::lock_guard lock(acting);
            if (std::string(std::getenv("PAIRSWEEP_STANDIN_AT")).starts_with("opendir:" + folder + ":"))
                count = ++readings;
        }
        if (count > 0)
            standIn("opendir:" + folder + ":" + std::to_string(count));
    }
    return real(fd);
}

int inotify_init1(int flags)
{
    static auto real = next<int (*)(int)>("inotify_init1");
    if (std::getenv("PAIRSWEEP_STANDIN_NO_INOTIFY")) {
        errno = EMFILE;
        return -1;
    }
    return real(flags);
}

int faccessat(int folder, const char* name, int mode, int flags)
{
    static auto real = next<int (*)(int, const char*, int, int)>("faccessat");
    if (const int error = failureFor(name)) {
        errno = error;
        return -1;
    }
    return real(folder, name, mode, flags);
}

// Counts the status reads of a name, for a moment that names it.
void lookedUp(const char* name)
{
    const char* at = std::getenv("PAIRSWEEP_STANDIN_AT");
    if (!at || !name || !std::string(at).starts_with("fstatat:"))
        return;
    int count = 0;
    {
        const std::lock_guard lock(acting);
        count = ++lookups[name];
    }
    standIn("fstatat:" + std::string(name) + "#" + std::to_string(count));
}

int fstatat(int folder, const char* name, struct stat* status, int flags)
{
    static auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    lookedUp(name);
    if (const int error = failureFor(name)) {
        errno = error;
        return -1;
    }
    return real(folder, name, status, flags);
}

int fstatat64(int folder, const char* name, struct stat64* status, int flags)
{
    static auto real = next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    lookedUp(name);
    if (const int error = failureFor(name)) {
        errno = error;
        return -1;
    }
    return real(folder, name, status, flags);
}
}
