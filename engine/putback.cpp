// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "putback.h"

#include "descriptor.h"
#include "moves.h"
#include "reading.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace pairsweep {
namespace {

// Why a folder that could not be held is left alone: another pass holds it,
// or no lock is to be had there, so that one may.
std::string heldText(int error, int fd)
{
    if (error == EWOULDBLOCK)
        return holderOf(fd);
    return "no lock can be had here (" + errorText(error) + "), so " + kAnotherPass + " for all that is known";
}

// Whether a process holds the file of that status open.
bool holdsOpen(pid_t process, const struct stat& file)
{
    const std::string folder = "/proc/" + std::to_string(process) + "/fd";
    const Descriptor descriptors(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptors.isOpen())
        return false;
    const Contents contents = readContents(descriptors.get());
    for (const Contents::Item& item : contents.items) {
        struct stat open {};
        if (fstatat(descriptors.get(), contents.cName(item), &open, 0) == 0 && sameObject(open, file))
            return true;
    }
    return false;
}

// The program a process runs, by the name of its file.
std::string programOf(pid_t process)
{
    std::ifstream command("/proc/" + std::to_string(process) + "/comm");
    std::string name;
    std::getline(command, name);
    return name;
}

}  // namespace

int holdFolder(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
}

void releaseFolder(int fd)
{
    flock(fd, LOCK_UN);
}

std::string holderOf(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return kAnotherProgram;
    // The kernel's table of locks names the holder's process and the file by
    // its device and inode: "1: FLOCK  ADVISORY  WRITE 4242 00:2b:131 0 EOF".
    // btrfs shows a device there that its files' status does not: a holder
    // of that inode on another device is taken where one of its open files
    // is the folder.
    const std::string inode = ":" + std::to_string(static_cast<unsigned long long>(status.st_ino));
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x", major(status.st_dev), minor(status.st_dev));
    const std::string exact = file + inode;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, kind, advice, mode, holder, where;
        if (!(words >> number >> kind) || kind != "FLOCK" || !(words >> advice >> mode >> holder >> where)
            || !where.ends_with(inode))
            continue;
        const pid_t process = static_cast<pid_t>(std::atol(holder.c_str()));
        if (process <= 0 || (where != exact && !holdsOpen(process, status)))
            continue;
        const std::string program = programOf(process);
        if (process == getpid() || program == "pairsweep" || program == "pairsweep-cli")
            return kAnotherPass;
        if (!program.empty())
            return std::string(kAnotherProgram)
                .append(" (")
                .append(program)
                .append(", process ")
                .append(holder)
                .append(")");
    }
    return kAnotherProgram;
}

PutBack putBackAside(const Folder& folder, const std::vector<std::string>& asideNames)
{
    PutBack result;
    // Held as a pass holds it, so that no pass begins here meanwhile; any
    // failure to take the lock counts as held.
    const Folder held = folder.again();
    const int folderHeld = held.isOpen() ? holdFolder(held.fd()) : errno;
    for (const std::string& asideName : asideNames) {
        Descriptor asideFolder(openat(folder.fd(), asideName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int aside = asideFolder.get();
        if (aside < 0) {
            if (errno != ENOENT)
                result.left.emplace_back(asideName, errorText(errno));
            continue;
        }
        const int error = folderHeld != 0 ? folderHeld : holdFolder(aside);
        bool allBack = true;
        const Contents contents = readContents(aside);
        if (contents.error != 0) {
            // A file it holds that the reading did not reach must stay where
            // it is, and the private folder with it.
            result.left.emplace_back(asideName, errorText(contents.error));
            allBack = false;
        }
        for (const Contents::Item& item : contents.items) {
            const std::string name(contents.name(item));
            const std::string there = std::string(asideName).append("/").append(name);
            if (error != 0) {
                result.left.emplace_back(there, heldText(error, folderHeld != 0 ? held.fd() : aside));
                allBack = false;
            } else if (const int failed = moveBack(aside, name, folder.fd(), name);
                       failed != 0 && failed != kBackWithCopyAside) {
                result.left.emplace_back(there,
                                         failed == EEXIST ? "another file has taken its name" : errorText(failed));
                allBack = false;
            } else {
                // Back; a copy that stays aside is removed by the next scan.
                result.names.push_back(name);
                allBack = allBack && failed == 0;
            }
        }
        if (!allBack || error != 0)
            continue;
        // Let go first: a card's driver may refuse to remove a folder still
        // open, or open a moment longer than its last descriptor. The folder
        // itself is still held, so no pass begins here meanwhile.
        asideFolder.reset();
        for (int attempt = 0;
             unlinkat(folder.fd(), asideName.c_str(), AT_REMOVEDIR) != 0 && errno == EBUSY && attempt < 40; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return result;
}

}  // namespace pairsweep
