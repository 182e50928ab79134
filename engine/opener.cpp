// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "opener.h"

#include "fsrules.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pairsweep {
namespace {

// Exit status of the middle process when its own fork fails; openDocument reports any nonzero
// status as NotStarted.
constexpr int kGrandchildNotStarted = 126;

}  // namespace

std::string findProgram(const std::string& name, const std::string& searchPath)
{
    std::string::size_type start = 0;
    while (true) {
        const auto end = searchPath.find(':', start);
        std::string candidate = searchPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // With "/bin::/opt" the second round finds nothing between the colons, so the candidate
        // becomes "./" plus the name. A trailing colon gives one such entry too.
        if (candidate.empty())
            candidate = ".";
        if (candidate.back() != '/')
            candidate += '/';
        candidate += name;
        struct stat status {};
        // lstat asks only whether an entry exists: a dangling link or a folder of that name also
        // ends the search, and openDocument then rejects it.
        if (lstat(candidate.c_str(), &status) == 0)
            return candidate;
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}

bool openDocument(const std::string& path, const std::string& opener)
{
    if (!pathExists(path))
        return false;

    const char* searchPath = std::getenv("PATH");
    const std::string program = findProgram(opener, searchPath ? searchPath : "");
    if (program.empty())
        throw OpenerError(OpenerError::Reason::NotFound, opener, "program file not found " + opener);
    struct stat status {};
    // stat follows links, so a link to an executable regular file passes.
    if (stat(program.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || access(program.c_str(), X_OK) != 0)
        throw OpenerError(OpenerError::Reason::NotExecutable, program, "can not execute " + program);

    // Built before the forks, so that the grandchild has only execv left to call.
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};

    // Start it from a short-lived middle process, so that the opener is
    // handed to init and never waits to be reaped by us.
    const pid_t middle = fork();
    if (middle < 0)
        throw OpenerError(OpenerError::Reason::NotStarted, program, "Failed to Fork process");
    if (middle == 0) {
        const pid_t opened = fork();
        if (opened == 0) {
            // execv returns only on failure. The 127 never reaches openDocument, which waits for
            // the middle process alone.
            execv(argv[0], argv);
            _exit(127);
        }
        // _exit skips exit handlers and leaves stdio buffers copied from the parent unflushed.
        _exit(opened < 0 ? kGrandchildNotStarted : 0);
    }
    int middleStatus = 0;
    // Retried after a signal, since middleStatus would still be 0 and read as success.
    while (waitpid(middle, &middleStatus, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(middleStatus) || WEXITSTATUS(middleStatus) != 0)
        throw OpenerError(OpenerError::Reason::NotStarted, program, "Failed to Fork process");
    return true;
}

}  // namespace pairsweep
