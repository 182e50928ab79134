// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "temptree.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep::testing {
namespace {

// Turns a failed system call into an exception that carries errno's text, so that a test stops at
// the step that could not be built.
void check(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error(what + ": " + std::strerror(errno));
}

int makeRemovable(const char* path, const struct stat* status, int type, FTW*)
{
    if (type == FTW_D || type == FTW_DNR || type == FTW_DP)
        ::chmod(path, 0700);
    (void)status;
    // Zero keeps nftw walking, so an entry that refuses the new mode does not end the clean-up.
    return 0;
}

int removeEntry(const char* path, const struct stat*, int type, FTW*)
{
    // FTW_PHYS reports a link as itself, so it takes the other branch: the link goes and its
    // target stays.
    if (type == FTW_DP || type == FTW_D || type == FTW_DNR)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

}  // namespace

TempTree::TempTree()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the real name over the six X's, so this
    // string holds the root afterwards.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pairsweep-test-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    root_ = pattern;
    // Reachable by the unprivileged user of runAsNobody.
    check(::chmod(root_.c_str(), 0755) == 0, "chmod " + root_);
}

TempTree::~TempTree()
{
    // Folders that a test left at mode 0 are opened up first; the second walk then takes a
    // folder's contents before the folder, as rmdir needs it empty.
    nftw(root_.c_str(), makeRemovable, 16, FTW_PHYS);
    nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempTree::path(const std::string& relative) const
{
    return root_ + "/" + relative;
}

void TempTree::folder(const std::string& relative, unsigned mode) const
{
    check(::mkdir(path(relative).c_str(), 0755) == 0, "mkdir " + relative);
    // The umask cuts the mode given to mkdir; chmod sets it exactly, 0 included.
    check(::chmod(path(relative).c_str(), mode) == 0, "chmod " + relative);
}

void TempTree::file(const std::string& relative, std::int64_t size) const
{
    write(relative, std::string(static_cast<size_t>(size), 'x'));
}

void TempTree::write(const std::string& relative, const std::string& bytes) const
{
    const int fd = ::open(path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0, "create " + relative);
    // One call has to take all the bytes: a short count throws too. The descriptor is closed
    // before the check, which may throw.
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    check(written, "write " + relative);
}

void TempTree::sparseFile(const std::string& relative, std::int64_t size) const
{
    const int fd = ::open(path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0, "create " + relative);
    // Growing a file this way writes no data, so a huge size costs hardly any disk space.
    const bool sized = ::ftruncate(fd, size) == 0;
    ::close(fd);
    check(sized, "truncate " + relative);
}

void TempTree::link(const std::string& target, const std::string& relative) const
{
    // The target is stored as given: a bare "linked.jpg" is looked up from the link's own folder.
    check(::symlink(target.c_str(), path(relative).c_str()) == 0, "symlink " + relative);
}

void TempTree::fifo(const std::string& relative) const
{
    check(::mkfifo(path(relative).c_str(), 0644) == 0, "mkfifo " + relative);
}

void TempTree::chmod(const std::string& relative, unsigned mode) const
{
    check(::chmod(path(relative).c_str(), mode) == 0, "chmod " + relative);
}

void TempTree::rename(const std::string& from, const std::string& to) const
{
    check(std::rename(path(from).c_str(), path(to).c_str()) == 0, "rename " + from);
}

bool TempTree::exists(const std::string& relative) const
{
    struct stat status {};
    return ::lstat(path(relative).c_str(), &status) == 0;
}

std::vector<std::string> directoryOrder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened reads as an empty one.
    if (!dir)
        return names;
    while (const dirent* item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

int openDescriptorCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (const dirent* item = readdir(dir))
        if (item->d_name[0] != '.')
            ++count;
    closedir(dir);
    // With descriptors 0, 1 and 2 open, opendir adds a fourth, and 4 - 1 gives 3.
    return count - 1;  // less the one reading the list
}

}  // namespace pairsweep::testing
