// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "changedroot.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pairsweep::testing {
namespace {

// Root may change its root folder; anyone else needs a user namespace of
// its own, in which it holds the capability to.
bool changeRoot(const std::string& folder)
{
    // The short circuit keeps root out of unshare(), which for anyone else works only in a process
    // with a single thread; a child fresh from fork() has just one.
    if (geteuid() != 0 && unshare(CLONE_NEWUSER) != 0)
        return false;
    // chroot() leaves the working directory where it was, so without chdir("/") relative paths
    // would still start outside the new root.
    return chroot(folder.c_str()) == 0 && chdir("/") == 0;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        // A pipe may take only part of the text at once, so each round goes on from the bytes
        // already written.
        const ssize_t got = write(fd, text.data() + written, text.size() - written);
        if (got <= 0)
            return false;
        written += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

RootFolderTree::RootFolderTree()
{
    tree.file("a.jpg", 3);
    tree.file("a.NEF", 1);
    tree.file("lone.jpg");
    tree.folder("sub");
    tree.file("sub/b.jpg", 4);
    tree.file("sub/b.NEF", 1);
}

std::optional<std::string> runWithRootAt(const std::string& folder, const std::function<std::string()>& run)
{
    int channel[2];
    if (pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(channel[0]);
        // The child leaves by _exit() on every path, so it neither flushes stdio buffers copied
        // from the parent nor runs the parent's exit handlers.
        if (!changeRoot(folder))
            _exit(2);
        try {
            _exit(writeAll(channel[1], run()) ? 0 : 3);
        } catch (...) {
            _exit(4);
        }
    }
    // While the parent held its own writing end, read() would never report the end of the text.
    close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    // Waiting comes after reading: a child with more text than the pipe holds would block in
    // write() and never exit. Text from a child that failed is dropped.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

}  // namespace pairsweep::testing
