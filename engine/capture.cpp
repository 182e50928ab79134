// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "capture.h"

#include "descriptor.h"
#include "header.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep {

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

CapturedFile failed(int error)
{
    CapturedFile file;
    file.state = error == ENOENT ? CapturedFile::State::Absent : CapturedFile::State::Failed;
    file.error = error;
    return file;
}

// The digest of a file's first bytes, all of them up to kContentBytes.
ContentDigest digestOf(const unsigned char* bytes, std::size_t length)
{
    // FNV-1a, then mixed with the length.
    std::uint64_t value = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < length; ++i) {
        value ^= bytes[i];
        value *= 0x100000001b3u;
    }
    value ^= length;
    value *= 0xff51afd7ed558ccdu;
    value ^= value >> 33;
    return {value, static_cast<std::uint32_t>(length)};
}

// The digest of an open file's first bytes; false with error set when they
// could not be read.
bool contentOf(int fd, ContentDigest& digest, int& error)
{
    unsigned char bytes[kContentBytes];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t count = pread(fd, bytes + got, sizeof bytes - got, static_cast<off_t>(got));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            error = errno;
            return false;
        }
        if (count == 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    digest = digestOf(bytes, got);
    return true;
}

// A file's bytes for its header read that keeps the digest of its first
// bytes as they pass: the read of the head brings them all, so the digest
// costs no read of its own.
class DigestingSource : public HeaderSource {
public:
    DigestingSource(int fd, std::int64_t size)
        : file_(fd, size)
    {
    }
    std::int64_t size() const override { return file_.size(); }
    bool read(std::int64_t offset, std::size_t length, std::vector<unsigned char>& out, int& error) override
    {
        if (!file_.read(offset, length, out, error))
            return false;
        // All the first bytes, or all the file has where it ends sooner.
        if (offset == 0 && !digest_ && (out.size() >= kContentBytes || out.size() < length))
            digest_ = digestOf(out.data(), std::min(out.size(), kContentBytes));
        return true;
    }
    const std::optional<ContentDigest>& digest() const { return digest_; }

private:
    DescriptorSource file_;
    std::optional<ContentDigest> digest_;
};

// Reads an open file whose status is given.
CapturedFile readOpen(int fd, const struct stat& status, FileKind kind)
{
    CapturedFile file;
    file.stamp = stampOf(status);
    if (!S_ISREG(status.st_mode)) {
        file.state = CapturedFile::State::NotAFile;
        return file;
    }
    DigestingSource source(fd, status.st_size);
    const HeaderRead read = readHeader(source, kind);
    switch (read.outcome) {
    case HeaderRead::Outcome::Failed:
        file.state = CapturedFile::State::Failed;
        file.error = read.error;
        return file;
    case HeaderRead::Outcome::Data: file.outcome = CapturedFile::Outcome::Data; break;
    case HeaderRead::Outcome::Unread: file.outcome = CapturedFile::Outcome::Unread; break;
    case HeaderRead::Outcome::NotAPhoto: file.outcome = CapturedFile::Outcome::NotAPhoto; break;
    }
    // What a JPEG file begins with tells it from another photo that took
    // its name (a RAW file goes nowhere): kept as the header read brought
    // it, or else read now.
    if (kind == FileKind::Jpeg) {
        if (source.digest()) {
            file.content = *source.digest();
        } else if (!contentOf(fd, file.content, file.error)) {
            file.state = CapturedFile::State::Failed;
            return file;
        }
    }
    file.state = CapturedFile::State::Read;
    file.capture = read.capture;
    return file;
}

}  // namespace

bool contentOfEntry(int folderFd, const std::string& name, ContentDigest& digest, int& error)
{
    const Descriptor opened(openToRead(folderFd, name, O_NOFOLLOW));
    struct stat status {};
    if (!opened.isOpen() || fstat(opened.get(), &status) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = EINVAL;
        return false;
    }
    // Only the first bytes are wanted: no reading ahead of the rest, which
    // has a FUSE card's driver read 16 KiB where 4 are wanted (exfat-fuse).
    posix_fadvise(opened.get(), 0, 0, POSIX_FADV_RANDOM);
    return contentOf(opened.get(), digest, error);
}

CapturedFile captureEntry(int folderFd, const std::string& name, FileKind kind)
{
    struct stat before {};
    if (fstatat(folderFd, name.c_str(), &before, 0) != 0)
        return failed(errno);
    if (!S_ISREG(before.st_mode)) {
        CapturedFile file;
        file.state = CapturedFile::State::NotAFile;
        file.stamp = stampOf(before);
        return file;
    }
    const Descriptor opened(openToRead(folderFd, name, 0));
    const int fd = opened.get();
    if (fd < 0)
        return failed(errno);
    struct stat status {};
    return fstat(fd, &status) == 0 ? readOpen(fd, status, kind) : failed(errno);
}

CapturedFile captureListedJpeg(int folderFd, const std::string& name, const EntryStamp& listed, const Keeping& keeping)
{
    if (listed.type == S_IFLNK) {
        struct stat own {};
        if (fstatat(folderFd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
            return failed(errno);
        if (!sameFile(listed, stampOf(own), keeping)) {
            CapturedFile file;
            file.state = CapturedFile::State::Changed;
            return file;
        }
        return captureEntry(folderFd, name, FileKind::Jpeg);
    }
    const Descriptor opened(openToRead(folderFd, name, O_NOFOLLOW));
    const int fd = opened.get();
    if (fd < 0) {
        if (errno != ELOOP)
            return failed(errno);
        CapturedFile file;  // a link now
        file.state = CapturedFile::State::Changed;
        return file;
    }
    struct stat status {};
    CapturedFile file;
    if (fstat(fd, &status) != 0) {
        file = failed(errno);
    } else if (!sameFile(listed, stampOf(status), keeping)) {
        file.state = CapturedFile::State::Changed;
    } else {
        file = readOpen(fd, status, FileKind::Jpeg);
        // The file is about to go: the pages its header brought into memory
        // are given back now, on the reading thread, so that its unlink in
        // the step has none left to free. Only a hint: where it is not taken,
        // the unlink frees them as before.
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    return file;
}

SameShot sameShot(const Capture& jpeg, const Capture& raw)
{
    const auto differ = [](const std::string& a, const std::string& b) { return !a.empty() && !b.empty() && a != b; };
    // Times are compared as text, which compares them by value: a capture
    // time has one form only, its digits in fixed places, so two texts are
    // equal exactly when the times are. Any other text is no capture time
    // (the reader gives none), and says nothing.
    const auto timeOf = [](const Capture& capture) {
        return isCaptureTime(capture.time) ? capture.time : std::string();
    };
    const std::string jpegTime = timeOf(jpeg);
    const std::string rawTime = timeOf(raw);
    const auto fraction = [](std::string digits) {
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        return digits;
    };
    if (differ(jpegTime, rawTime) || differ(jpeg.make, raw.make) || differ(jpeg.model, raw.model)
        || differ(jpeg.serial, raw.serial))
        return SameShot::Different;
    if (!jpeg.subSeconds.empty() && !raw.subSeconds.empty() && fraction(jpeg.subSeconds) != fraction(raw.subSeconds))
        return SameShot::Different;
    return !jpegTime.empty() && !rawTime.empty() ? SameShot::Proven : SameShot::Unknown;
}

}  // namespace pairsweep
