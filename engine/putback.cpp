// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "putback.h"

#include "descriptor.h"
#include "moves.h"
#include "reading.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pairsweep {
namespace {

// Why a folder that could not be held is left alone: another pass holds it,
// or no lock is to be had there, so that one may.
std::string heldText(int error)
{
    if (error == EWOULDBLOCK)
        return kAnotherPass;
    return "no lock can be had here (" + errorText(error) + "), so " + kAnotherPass + " for all that is known";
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

PutBack putBackAside(const Folder& folder, const std::vector<std::string>& asideNames)
{
    PutBack result;
    // Held as a pass holds it, so that no pass begins here meanwhile; any
    // failure to take the lock counts as held.
    const Folder held = folder.again();
    const int folderHeld = held.isOpen() ? holdFolder(held.fd()) : errno;
    for (const std::string& asideName : asideNames) {
        const Descriptor asideFolder(
            openat(folder.fd(), asideName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
                result.left.emplace_back(there, heldText(error));
                allBack = false;
            } else if (const int failed = moveBack(aside, name, folder.fd(), name)) {
                result.left.emplace_back(there,
                                         failed == EEXIST ? "another file has taken its name" : errorText(failed));
                allBack = false;
            } else {
                result.names.push_back(name);
            }
        }
        if (allBack && error == 0)
            unlinkat(folder.fd(), asideName.c_str(), AT_REMOVEDIR);
    }
    return result;
}

}  // namespace pairsweep
