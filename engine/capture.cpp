// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "capture.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep {
namespace {

// What is read of a file at first, to tell what it is: most files of a tree
// without capture data end their part here, and cameras write the capture
// data early enough for most others to end here too. Only where that is not
// enough is more read: the rest of a JPEG file's Exif segment, or kHead of a
// RAW file, and kLargerHead where the time is still missing.
constexpr std::size_t kFirst = std::size_t{4} * 1024;
constexpr std::size_t kHead = std::size_t{64} * 1024;
constexpr std::size_t kLargerHead = std::size_t{1024} * 1024;

// The library reports what it finds wrong in a file on standard error, and
// finds a lot in truncated headers: none of that is the user's business.
struct QuietLibrary {
    QuietLibrary()
    {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true);
    }
};

void prepareLibrary()
{
    static const QuietLibrary quiet;
}

std::vector<unsigned char> readAt(int fd, std::int64_t offset, std::size_t length)
{
    std::vector<unsigned char> data(length);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t count = pread(fd, data.data() + got, length - got, static_cast<off_t>(offset) + got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    data.resize(got);
    return data;
}

std::uint32_t bigEndian32(const unsigned char* at)
{
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

// Trailing blanks and NULs dropped, as cameras pad fixed-length fields.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string valueOf(const Exiv2::ExifData& exif, const char* key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? std::string() : trimmed(found->toString());
}

// A capture time as cameras write it; a camera whose clock was never set
// writes zeros, which say nothing.
bool isCaptureTime(const std::string& time)
{
    if (time.size() != 19 || time.starts_with("0000"))
        return false;
    for (std::size_t i = 0; i < time.size(); ++i) {
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (separator ? std::strchr(":- T", time[i]) == nullptr : (time[i] < '0' || time[i] > '9'))
            return false;
    }
    return true;
}

Capture fromExif(const Exiv2::ExifData& exif)
{
    Capture capture;
    capture.time = valueOf(exif, "Exif.Photo.DateTimeOriginal");
    if (!isCaptureTime(capture.time))
        capture.time.clear();
    capture.subSeconds = valueOf(exif, "Exif.Photo.SubSecTimeOriginal");
    capture.make = valueOf(exif, "Exif.Image.Make");
    capture.model = valueOf(exif, "Exif.Image.Model");
    capture.serial = valueOf(exif, "Exif.Photo.BodySerialNumber");
    return capture;
}

// Enough to tell two shots apart without reading further: when it was shot,
// by which camera, and either the fraction of the second or the body. What a
// header cut short lacks might otherwise tell two bodies apart.
bool complete(const Capture& capture)
{
    return !capture.time.empty() && !capture.make.empty() && !capture.model.empty()
           && (!capture.subSeconds.empty() || !capture.serial.empty());
}

// The Exif data of a TIFF structure, whole or cut short (what lies beyond the
// cut is not there, and is not asked for).
Capture exifCapture(const unsigned char* tiff, std::size_t size)
{
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, tiff, static_cast<std::uint32_t>(size));
        return fromExif(exif);
    } catch (...) {
        return {};
    }
}

// The Exif segment of a JPEG stream that starts at offset, decoded: the
// markers are walked up to the first Exif segment, or to the image data,
// reading beyond the head only what the walk needs.
Capture jpegCapture(int fd, std::int64_t offset, const std::vector<unsigned char>& head)
{
    const auto bytesAt = [&](std::size_t at, std::size_t length) {
        if (at + length <= head.size())
            return std::vector<unsigned char>(head.begin() + static_cast<std::ptrdiff_t>(at),
                                              head.begin() + static_cast<std::ptrdiff_t>(at + length));
        return readAt(fd, offset + static_cast<std::int64_t>(at), length);
    };
    std::size_t at = 2;  // after the start of image
    // Cameras write the Exif segment first or second; a few segments more
    // are looked at, no more.
    for (int segments = 0; segments < 16; ++segments) {
        const std::vector<unsigned char> marker = bytesAt(at, 4);
        if (marker.size() < 4 || marker[0] != 0xFF)
            return {};
        const unsigned char type = marker[1];
        if (type == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (type == 0xD8 || type == 0x01 || (type >= 0xD0 && type <= 0xD7)) {
            at += 2;
            continue;
        }
        if (type == 0xDA || type == 0xD9)  // the image data, or its end
            return {};
        const std::size_t length = std::size_t{marker[2]} << 8 | marker[3];
        if (length < 2)
            return {};
        if (type == 0xE1 && length >= 8) {
            // What the head holds of the segment often holds all that is
            // asked for: the rest is read only when the time is not in it.
            const std::size_t inHead = head.size() > at + 4 ? std::min(head.size() - (at + 4), length - 2) : 0;
            if (inHead >= 6 && std::memcmp(head.data() + at + 4, "Exif\0\0", 6) == 0) {
                Capture capture = exifCapture(head.data() + at + 10, inHead - 6);
                if (complete(capture) || inHead == length - 2)
                    return capture;
            }
            const std::vector<unsigned char> segment = bytesAt(at + 4, length - 2);
            if (segment.size() == length - 2 && std::memcmp(segment.data(), "Exif\0\0", 6) == 0)
                return exifCapture(segment.data() + 6, segment.size() - 6);
        }
        at += 2 + length;
    }
    return {};
}

bool isJpeg(const std::vector<unsigned char>& head)
{
    return head.size() >= 4 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// Any other format the library knows (the RAW formats built on TIFF, CR3, …)
// from the file's first bytes. A head cut short may make the library give up
// where more of it would not: no data, then.
Capture libraryCapture(const std::vector<unsigned char>& head)
{
    try {
        const auto image = Exiv2::ImageFactory::open(head.data(), static_cast<long>(head.size()));
        if (!image.get())
            return {};
        image->readMetadata();
        return fromExif(image->exifData());
    } catch (...) {
        return {};
    }
}

// Read through the descriptor's own file, whatever path led to it.
Capture mediaCapture(int fd)
{
    try {
        const auto image = Exiv2::ImageFactory::open("/proc/self/fd/" + std::to_string(fd));
        if (!image.get() || image->imageType() != Exiv2::ImageType::bmff)
            return {};
        image->readMetadata();
        return fromExif(image->exifData());
    } catch (...) {
        return {};
    }
}

std::vector<unsigned char> headOf(int fd, std::int64_t size, std::size_t length)
{
    return readAt(fd, 0, static_cast<std::size_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(length))));
}

Capture read(int fd, std::int64_t size, FileKind kind)
{
    std::vector<unsigned char> head = headOf(fd, size, kFirst);
    if (kind == FileKind::Jpeg)
        return isJpeg(head) ? jpegCapture(fd, 0, head) : Capture{};
    // A Fujifilm RAW file holds its capture data in the JPEG preview whose
    // place its header gives.
    if (head.size() >= 92 && std::memcmp(head.data(), "FUJIFILMCCD-RAW ", 16) == 0) {
        const std::int64_t offset = bigEndian32(head.data() + 84);
        if (offset <= 0 || offset >= size)
            return {};
        const std::vector<unsigned char> preview =
            readAt(fd, offset, static_cast<std::size_t>(std::min<std::int64_t>(size - offset, kFirst)));
        return isJpeg(preview) ? jpegCapture(fd, offset, preview) : Capture{};
    }
    if (head.size() < 8 || std::all_of(head.begin(), head.begin() + 8, [](unsigned char c) { return c == 0; }))
        return {};
    // A CR3 file (ISO base media) holds its capture data in boxes that the
    // library finds by seeking past the image data, not in a head.
    if (head.size() >= 12 && std::memcmp(head.data() + 4, "ftyp", 4) == 0)
        return mediaCapture(fd);
    // Cameras write the capture data first: more is read only while what was
    // read is not enough, and beyond kHead only while the time is missing.
    Capture capture = libraryCapture(head);
    if (!complete(capture) && size > static_cast<std::int64_t>(head.size())) {
        head = headOf(fd, size, kHead);
        capture = libraryCapture(head);
    }
    if (capture.time.empty() && size > static_cast<std::int64_t>(head.size()))
        capture = libraryCapture(headOf(fd, size, kLargerHead));
    return capture;
}

}  // namespace

Capture captureOf(int fd, std::int64_t size, FileKind kind)
{
    if (size <= 0)
        return {};
    prepareLibrary();
    // A file the library cannot make sense of, or that makes it throw,
    // carries no capture data.
    try {
        return read(fd, size, kind);
    } catch (...) {
        return {};
    }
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

namespace {

CapturedFile failed(int error)
{
    CapturedFile file;
    file.state = error == ENOENT ? CapturedFile::State::Absent : CapturedFile::State::Failed;
    file.error = error;
    return file;
}

// Reads an open file whose status is given.
CapturedFile readOpen(int fd, const struct stat& status, FileKind kind)
{
    CapturedFile file;
    file.stamp = stampOf(status);
    if (!S_ISREG(status.st_mode)) {
        file.state = CapturedFile::State::NotAFile;
        return file;
    }
    file.state = CapturedFile::State::Read;
    file.capture = captureOf(fd, status.st_size, kind);
    file.outcome = file.capture != Capture{} ? CapturedFile::Outcome::Data : CapturedFile::Outcome::NotAPhoto;
    return file;
}

}  // namespace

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
    const int fd = openToRead(folderFd, name, 0);
    if (fd < 0)
        return failed(errno);
    struct stat status {};
    CapturedFile file = fstat(fd, &status) == 0 ? readOpen(fd, status, kind) : failed(errno);
    ::close(fd);
    return file;
}

CapturedFile statusOfEntry(int folderFd, const std::string& name)
{
    struct stat status {};
    if (fstatat(folderFd, name.c_str(), &status, 0) != 0)
        return failed(errno);
    CapturedFile file;
    file.stamp = stampOf(status);
    file.state = S_ISREG(status.st_mode) ? CapturedFile::State::Read : CapturedFile::State::NotAFile;
    file.outcome = CapturedFile::Outcome::Unread;
    return file;
}

CapturedFile captureListedJpeg(int folderFd, const std::string& name, const EntryStamp& listed)
{
    if (listed.type == S_IFLNK) {
        struct stat own {};
        if (fstatat(folderFd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
            return failed(errno);
        if (stampOf(own) != listed) {
            CapturedFile file;
            file.state = CapturedFile::State::Changed;
            return file;
        }
        return captureEntry(folderFd, name, FileKind::Jpeg);
    }
    const int fd = openToRead(folderFd, name, O_NOFOLLOW);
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
    } else if (stampOf(status) != listed) {
        file.state = CapturedFile::State::Changed;
    } else {
        file = readOpen(fd, status, FileKind::Jpeg);
    }
    ::close(fd);
    return file;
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
