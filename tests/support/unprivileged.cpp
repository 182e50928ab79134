// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pairsweep::testing {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

}  // namespace

bool dropToNobody()
{
    if (geteuid() != 0)
        return true;
    // Groups go first, then the group id, then the user id: once setuid has given up root, the
    // other two calls would be refused. The chain stops at the first failure.
    return setgroups(0, nullptr) == 0 && setgid(kNogroup) == 0 && setuid(kNobody) == 0 && geteuid() == kNobody;
}

bool runAsNobody(const std::function<bool()>& check)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    // The exit status carries the answer: 0 passed, 1 check said no, 2 still privileged.
    if (child == 0)
        _exit(dropToNobody() ? (check() ? 0 : 1) : 2);
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pairsweep::testing
