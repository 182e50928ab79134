// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "folderwatch.h"

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace pairsweep {

FolderWatch::FolderWatch(int folderFd)
    : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (!watch_.isOpen())
        return;
    // The folder the descriptor holds, whatever path now leads there.
    const std::string folder = "/proc/self/fd/" + std::to_string(folderFd);
    if (inotify_add_watch(watch_.get(), folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR) < 0)
        watch_.reset();
}

bool FolderWatch::appeared(std::vector<std::string>& names)
{
    if (!watch_.isOpen())
        return false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = read(watch_.get(), buffer, sizeof buffer);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN;
        }
        for (ssize_t at = 0; at < length;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            // The folder is gone, and with it the watch: from now on only a
            // reading of the folder can tell.
            if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
                watch_.reset();
                return false;
            }
            // Changes were lost; those after this one are recorded again.
            if (event.mask & IN_Q_OVERFLOW)
                return false;
            if (event.len > 0)
                names.emplace_back(name, strnlen(name, event.len));
        }
    }
}

}  // namespace pairsweep
