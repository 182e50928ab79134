// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "capture.h"

#include "header.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep {
namespace {

// An open file, read with pread at the offsets asked for: never through a
// path, so the file read is the one the descriptor holds.
class DescriptorSource : public HeaderSource {
public:
    DescriptorSource(int fd, std::int64_t size)
        : fd_(fd)
        , size_(size)
    {
    }
    std::int64_t size() const override { return size_; }
    bool read(std::int64_t offset, std::size_t length, std::vector<unsigned char>& out, int& error) override
    {
        out.resize(length);
        std::size_t got = 0;
        while (got < length) {
            const ssize_t count = pread(fd_, out.data() + got, length - got, static_cast<off_t>(offset) + got);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                error = errno;
                out.clear();
                return false;
            }
            if (count == 0)
                break;
            got += static_cast<std::size_t>(count);
        }
        out.resize(got);
        return true;
    }

private:
    int fd_;
    std::int64_t size_;
};

}  // namespace

HeaderRead captureOf(int fd, std::int64_t size, FileKind kind)
{
    DescriptorSource source(fd, size);
    return readHeader(source, kind);
}

namespace {

// Opens an entry to read its header. Reading need not touch the file's time
// of last access, and where the file is the user's own it does not: that
// would be one more write to the disk per file.
int openToRead(int folderFd, const std::string& name, int flags)
{
    const int fd = openat(folderFd, name.c_str(), flags | O_RDONLY | O_NOATIME | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EPERM)
        return fd;
    return openat(folderFd, name.c_str(), flags | O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

CapturedFile captureEntry(int folderFd, const std::string& name, FileKind kind)
{
    CapturedFile result;
    struct stat before {};
    if (fstatat(folderFd, name.c_str(), &before, 0) != 0 || !S_ISREG(before.st_mode))
        return result;
    const int fd = openToRead(folderFd, name, 0);
    if (fd < 0)
        return result;
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        result.read = true;
        result.stamp = stampOf(status);
        result.capture = captureOf(fd, status.st_size, kind).capture;
    }
    ::close(fd);
    return result;
}

CapturedFile captureListedJpeg(int folderFd, const std::string& name, const EntryStamp& listed, struct stat& status,
                               int& error)
{
    CapturedFile result;
    error = 0;
    const int fd = openToRead(folderFd, name, O_NOFOLLOW);
    if (fd < 0) {
        error = errno;
        return result;
    }
    if (fstat(fd, &status) != 0) {
        error = errno;
    } else if (stampOf(status) == listed) {
        result.read = true;
        result.stamp = listed;
        result.capture = captureOf(fd, status.st_size, FileKind::Jpeg).capture;
    }
    ::close(fd);
    return result;
}

SameShot sameShot(const Capture& jpeg, const Capture& raw)
{
    const auto differ = [](const std::string& a, const std::string& b) { return !a.empty() && !b.empty() && a != b; };
    const auto fraction = [](std::string digits) {
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        return digits;
    };
    if (differ(jpeg.time, raw.time) || differ(jpeg.make, raw.make) || differ(jpeg.model, raw.model)
        || differ(jpeg.serial, raw.serial))
        return SameShot::Different;
    if (!jpeg.subSeconds.empty() && !raw.subSeconds.empty() && fraction(jpeg.subSeconds) != fraction(raw.subSeconds))
        return SameShot::Different;
    return !jpeg.time.empty() && !raw.time.empty() ? SameShot::Proven : SameShot::Unknown;
}

}  // namespace pairsweep
