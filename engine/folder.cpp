#include "folder.h"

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
    // The stream takes the descriptor over; both are released together.
    stream_ = fdopendir(fd);
    if (!stream_) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    identity_ = identityOf(status);
}

Folder::~Folder()
{
    if (stream_)
        closedir(stream_);
}

Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), stream_(std::exchange(other.stream_, nullptr)), identity_(other.identity_)
{
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        if (stream_)
            closedir(stream_);
        fd_ = std::exchange(other.fd_, -1);
        stream_ = std::exchange(other.stream_, nullptr);
        identity_ = other.identity_;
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
    if (!stream_)
        return false;
    const dirent* item = readdir(stream_);
    if (!item)
        return false;
    entry.name = item->d_name;
    entry.type = item->d_type;
    return true;
}

}  // namespace pairsweep
