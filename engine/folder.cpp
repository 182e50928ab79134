// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "folder.h"

#include "pathencoding.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep {

namespace {

FolderIdentity identityOf(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

FolderIdentity identityOfFolder(const std::string& systemPath)
{
    struct stat status {};
    if (stat(systemPath.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    return identityOf(status);
}

ListedFile listedFile(const std::string& folderPath, const std::string& systemFolderPath, const std::string& systemName,
                      FolderIdentity folder)
{
    ListedFile file{folderPath + fromSystemPath(systemName), folder, {}};
    if (systemEncodingDiffers()) {
        std::string systemPath = systemFolderPath + systemName;
        if (toSystemPath(file.path) != systemPath)
            file.systemPath = std::move(systemPath);
    }
    return file;
}

std::string systemPathOf(const ListedFile& file)
{
    return file.systemPath.empty() ? toSystemPath(file.path) : file.systemPath;
}

Folder::Folder(int fd)
{
    struct stat status {};
    if (fd < 0)
        return;
    if (fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) {
        ::close(fd);
        errno = ENOTDIR;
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
    if (stream_)
        closedir(stream_);
    if (fd_ >= 0)
        ::close(fd_);
    stream_ = nullptr;
    fd_ = -1;
}

Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , stream_(std::exchange(other.stream_, nullptr))
    , identity_(other.identity_)
    , readToEnd_(other.readToEnd_)
{
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        stream_ = std::exchange(other.stream_, nullptr);
        identity_ = other.identity_;
        readToEnd_ = other.readToEnd_;
    }
    return *this;
}

Folder Folder::open(const std::string& systemPath)
{
    if (systemPath.empty() || !fitsPathLimit(systemPath)) {
        errno = systemPath.empty() ? ENOENT : ENAMETOOLONG;
        return Folder();
    }
    return Folder(::open(systemPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Folder Folder::openSubfolder(const char* systemName) const
{
    if (fd_ < 0)
        return Folder();
    return Folder(openat(fd_, systemName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool Folder::nextEntry(FolderEntry& entry)
{
    if (fd_ < 0 || readToEnd_)
        return false;
    // The stream reads through a descriptor of its own, so that it can be
    // let go with its buffer once the folder has been read, while the folder
    // itself stays open for lookups relative to it.
    if (!stream_) {
        const int streamFd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        stream_ = streamFd < 0 ? nullptr : fdopendir(streamFd);
        if (!stream_) {
            if (streamFd >= 0)
                ::close(streamFd);
            readToEnd_ = true;
            return false;
        }
    }
    const dirent* item = readdir(stream_);
    if (!item) {
        closedir(stream_);
        stream_ = nullptr;
        readToEnd_ = true;
        return false;
    }
    entry.name = item->d_name;
    entry.type = item->d_type;
    return true;
}

}  // namespace pairsweep
