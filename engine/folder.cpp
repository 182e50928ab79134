// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "folder.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace pairsweep {

// Keeps a folder's descriptor, its device and inode and one readdir() pass in a single movable
// owner, and turns stat results into values that can be compared later. open(), openKnown() and
// again() hand a raw descriptor to the private constructor, which keeps it only if fstat() shows a
// directory. nextEntry() then passes that descriptor to a directory stream, and release() gives
// back whichever of the two owns it. A failed open leaves a closed Folder with the reason in
// errno, to be read before another call overwrites it.
FolderIdentity identityOf(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

EntryStamp stampOf(const struct stat& status)
{
    // Mixed so that any change of either part changes the digest.
    std::uint64_t changed = static_cast<std::uint64_t>(status.st_ctim.tv_sec) * 1000000007u
                            ^ static_cast<std::uint64_t>(status.st_ctim.tv_nsec);
    // Multiplying carries bits only upwards, so the shifts bring the high half down into the low
    // 32 bits, which are all that stamp.changed keeps.
    changed ^= changed >> 33;
    changed *= 0xff51afd7ed558ccdu;
    changed ^= changed >> 33;
    EntryStamp stamp;
    stamp.device = static_cast<std::uint64_t>(status.st_dev);
    stamp.inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.size = static_cast<std::int64_t>(status.st_size);
    stamp.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<std::uint32_t>(status.st_mtim.tv_nsec);
    stamp.type = static_cast<std::uint32_t>(status.st_mode & S_IFMT);
    stamp.changed = static_cast<std::uint32_t>(changed);
    return stamp;
}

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
    return std::strerror(error);
}

Folder::Folder(int fd)
{
    struct stat status {};
    // A failed open arrives here as -1, with its own errno left untouched for the caller.
    if (fd < 0)
        return;
    const bool read = fstat(fd, &status) == 0;
    if (!read || !S_ISDIR(status.st_mode)) {
        // close() may overwrite errno, so the reason is saved before it and put back after.
        const int error = read ? ENOTDIR : errno;
        ::close(fd);
        errno = error;
        return;
    }
    fd_ = fd;
    identity_ = identityOf(status);
}

Folder::~Folder()
{
    release();
}

void Folder::release()
{
    // The stream owns the descriptor once it exists.
    if (stream_)
        closedir(stream_);
    else if (fd_ >= 0)
        ::close(fd_);
    stream_ = nullptr;
    fd_ = -1;
}

Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , stream_(std::exchange(other.stream_, nullptr))
    , identity_(other.identity_)
    , readToEnd_(other.readToEnd_)
    , readError_(other.readError_)
{
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    // Moving onto itself would otherwise close the very descriptor that is to be kept.
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        stream_ = std::exchange(other.stream_, nullptr);
        identity_ = other.identity_;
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
    return Folder(::open(systemPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Folder Folder::openKnown(const std::string& systemPath, FolderIdentity expected)
{
    // A trailing "/" would make the kernel follow a final link after all.
    std::string path = systemPath;
    // "/photos/raw//" becomes "/photos/raw", while the root "/" keeps its only character.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || !fitsPathLimit(path.size())) {
        errno = path.empty() ? ENOENT : ENAMETOOLONG;
        return Folder();
    }
    Folder folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.isOpen() && folder.identity() != expected) {
        // The assignment closes the wrong folder, which may change errno, so errno is set only
        // after it.
        folder = Folder();
        errno = kFolderReplaced;
    }
    return folder;
}

Folder Folder::again() const
{
    if (fd_ < 0) {
        errno = EBADF;
        return Folder();
    }
    // Opening "." gives a read position of its own, which a duplicated descriptor would share, and
    // holds even if the folder was renamed.
    return Folder(openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool Folder::nextEntry(FolderEntry& entry)
{
    if (fd_ < 0 || readToEnd_)
        return false;
    if (!stream_) {
        // The stream takes over the descriptor, which stays valid for
        // lookups relative to the folder until it is released.
        stream_ = fdopendir(fd_);
        // On failure the descriptor still belongs to fd_, so release() closes it directly.
        if (!stream_) {
            readError_ = errno;
            readToEnd_ = true;
            return false;
        }
    }
    // readdir() answers null both at the end and on a failure; only errno
    // tells them apart.
    errno = 0;
    const dirent* item = readdir(stream_);
    if (!item) {
        // Stays 0 at a plain end of the entries.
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
