// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pairsweep {

std::size_t raiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // When the raise is refused, limit still holds the old soft limit, and that is what is
        // answered.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // No limit at all becomes the largest size_t, while 0 is kept for a limit that could not be
    // read.
    return limit.rlim_cur == RLIM_INFINITY ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(limit.rlim_cur);
}

std::string errorText(int error)
{
    if (error == kFolderReplaced)
        return "replaced by another folder during the scan";
    if (error == kCutShortCopy)
        return "its name holds a copy of it that was cut short";
    if (error == kEmptyAtName)
        return "its name holds an empty file";
    if (error == kBackWithCopyAside)
        return "it is back under its name, and a copy of it stays aside until the next scan";
    return std::strerror(error);
}

Folder::Folder(int fd, std::string_view systemPath, const FolderIdentity* expected, const Keeping* keeping)
    : fd_(fd)
{
    struct stat status {};
    if (!fd_.isOpen())
        return;
    const bool read = fstat(fd_.get(), &status) == 0;
    if (!read || !S_ISDIR(status.st_mode)) {
        const int error = read ? ENOTDIR : errno;
        fd_.reset();
        errno = error;
        return;
    }
    const bool known = expected && keeping && static_cast<std::uint64_t>(status.st_dev) == expected->device;
    keeping_ = known ? *keeping : keepingOf(fd_.get());
    identity_ = folderIdentity(status, keeping_, systemPath);
}

Folder::~Folder()
{
    release();
}

void Folder::release()
{
    if (stream_)
        closedir(stream_);
    stream_ = nullptr;
    fd_.reset();
}

Folder::Folder(Folder&& other) noexcept
    : fd_(std::move(other.fd_))
    , stream_(std::exchange(other.stream_, nullptr))
    , identity_(other.identity_)
    , keeping_(other.keeping_)
    , readToEnd_(other.readToEnd_)
    , readError_(other.readError_)
{
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = std::move(other.fd_);
        stream_ = std::exchange(other.stream_, nullptr);
        identity_ = other.identity_;
        keeping_ = other.keeping_;
        readToEnd_ = other.readToEnd_;
        readError_ = other.readError_;
    }
    return *this;
}

Folder Folder::open(const std::string& systemPath)
{
    if (systemPath.empty() || !fitsPathLimit(systemPath.size())) {
        errno = systemPath.empty() ? ENOENT : ENAMETOOLONG;
        return Folder();
    }
    return Folder(::open(systemPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), systemPath);
}

namespace {

// Opens a path below an open folder, one component after the other, none of
// them a link: where the kernel cannot be asked to do it in one call.
Descriptor openEachWithoutLinks(int top, std::string_view below)
{
    Descriptor at(dup(top));
    while (at.isOpen() && !below.empty()) {
        const std::size_t slash = below.find('/');
        const std::string name(below.substr(0, slash));
        below = slash == std::string_view::npos ? std::string_view() : below.substr(slash + 1);
        while (below.starts_with('/'))
            below.remove_prefix(1);
        const int flags = below.empty() ? O_RDONLY : O_PATH;
        at = Descriptor(openat(at.get(), name.c_str(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return at;
}

// Opens a folder by a path (relative to top, or absolute), no link on the
// way; a link fails with ELOOP.
Descriptor openWithoutLinks(int top, const std::string& path)
{
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long opened = syscall(SYS_openat2, top, path.c_str(), &how, sizeof how);
    if (opened >= 0 || (errno != ENOSYS && errno != EPERM))
        return Descriptor(static_cast<int>(opened));
    // No openat2 here (an older kernel, or a filter that refuses it).
    std::string_view below = path;
    while (below.starts_with('/'))
        below.remove_prefix(1);
    if (!path.starts_with('/'))
        return openEachWithoutLinks(top, below);
    const Descriptor slash(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!slash.isOpen())
        return Descriptor();
    return openEachWithoutLinks(slash.get(), below);
}

// A link met where none may be: the folder the scan read is not there.
Descriptor linkMet(Descriptor fd)
{
    if (!fd.isOpen() && errno == ENOTDIR)
        errno = ELOOP;
    return fd;
}

}  // namespace

std::string realPathOf(int fd)
{
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), path, sizeof path);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof path) || path[0] != '/')
        return {};
    std::string real(path, static_cast<std::size_t>(length));
    if (real.ends_with(" (deleted)"))
        return {};
    return real;
}

Folder Folder::ifExpected(Folder folder, const FolderIdentity& expected)
{
    if (folder.isOpen() && !sameFolder(folder.identity(), expected)) {
        folder = Folder();
        errno = kFolderReplaced;
    }
    return folder;
}

Folder Folder::openChild(int parent, const std::string& systemName, const std::string& systemPath,
                         const FolderIdentity& expected, const Keeping* keeping)
{
    std::string_view path = systemPath;
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (!fitsPathLimit(path.size())) {
        errno = ENAMETOOLONG;
        return Folder();
    }
    // One name of the parent's, never a path on from it.
    if (systemName.empty() || systemName == "." || systemName == ".." || systemName.find('/') != std::string::npos) {
        errno = ENOENT;
        return Folder();
    }
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long opened = syscall(SYS_openat2, parent, systemName.c_str(), &how, sizeof how);
    if (opened < 0 && (errno == ENOSYS || errno == EPERM)) {
        // No openat2 here: one name, so no link may lead anywhere but the
        // name itself, which O_NOFOLLOW refuses.
        opened = openat(parent, systemName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    Descriptor fd = linkMet(Descriptor(static_cast<int>(opened)));
    return ifExpected(Folder(fd.release(), systemPath, &expected, keeping), expected);
}

Folder Folder::openBelow(const std::string& systemPath, const ScanRoot* root, const FolderIdentity& expected,
                         const Keeping* keeping)
{
    // A trailing "/" would make the kernel follow a final link after all.
    std::string path = systemPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || !fitsPathLimit(path.size())) {
        errno = path.empty() ? ENOENT : ENAMETOOLONG;
        return Folder();
    }
    Descriptor fd;
    if (!root || !systemPath.starts_with(root->systemPath)) {
        fd = Descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    } else {
        std::string below = systemPath.substr(root->systemPath.size());
        while (below.ends_with('/'))
            below.pop_back();
        if (!root->realPath.empty()) {
            const std::string real = below.empty() ? root->realPath : root->realPath + "/" + below;
            if (!fitsPathLimit(real.size())) {
                errno = ENAMETOOLONG;
                return Folder();
            }
            fd = linkMet(openWithoutLinks(AT_FDCWD, real));
        } else {
            // The kernel could not say where the root is: from the root as
            // named, through links, and from there without.
            const Descriptor top(::open(root->systemPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!top.isOpen())
                return Folder();
            fd = below.empty() ? Descriptor(openat(top.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
                               : linkMet(openWithoutLinks(top.get(), below));
        }
    }
    return ifExpected(Folder(fd.release(), systemPath, &expected, keeping), expected);
}

Folder Folder::again() const
{
    if (!isOpen()) {
        errno = EBADF;
        return Folder();
    }
    Folder folder;
    folder.fd_ = Descriptor(openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.fd_.isOpen())
        return folder;
    folder.identity_ = identity_;
    folder.keeping_ = keeping_;
    return folder;
}

Folder Folder::passOver(int fd)
{
    return Folder(openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), std::string_view());
}

bool Folder::nextEntry(FolderEntry& entry)
{
    if (!isOpen() || readToEnd_)
        return false;
    if (!stream_) {
        // The stream takes over the descriptor, which stays valid for
        // lookups relative to the folder until it is released.
        stream_ = fdopendir(fd_.get());
        if (!stream_) {
            readError_ = errno;
            readToEnd_ = true;
            return false;
        }
        fd_.release();
    }
    // readdir() answers null both at the end and on a failure; only errno
    // tells them apart. This is the one place the program reads a folder.
    errno = 0;
    const dirent* item = readdir(stream_);
    if (!item) {
        readError_ = errno;
        readToEnd_ = true;
        return false;
    }
    entry.name = item->d_name;
    entry.type = item->d_type;
    entry.inode = item->d_ino;
    return true;
}

}  // namespace pairsweep
