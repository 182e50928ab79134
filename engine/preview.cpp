// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "preview.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace pairsweep {
namespace {

// The most segments looked at before the Exif one: a camera writes it first
// or right after JFIF's.
constexpr int kMostSegments = 16;
constexpr std::uint16_t kJpegInterchangeFormat = 0x0201;
constexpr std::uint16_t kJpegInterchangeFormatLength = 0x0202;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
// An IFD with more entries than this is no IFD a camera wrote.
constexpr std::uint32_t kMostEntries = 1024;

// A TIFF structure held in memory, read by its byte order, every read
// bounded by its size.
class Tiff {
public:
    explicit Tiff(const std::vector<unsigned char>& bytes, std::size_t start)
        : bytes_(bytes)
        , start_(start)
    {
    }
    bool readOrder()
    {
        if (!has(0, 8))
            return false;
        if (at(0) == 'I' && at(1) == 'I')
            little_ = true;
        else if (at(0) == 'M' && at(1) == 'M')
            little_ = false;
        else
            return false;
        return u16(2) == 42;
    }
    std::size_t size() const { return bytes_.size() - start_; }
    bool has(std::size_t offset, std::size_t length) const { return offset <= size() && length <= size() - offset; }
    std::uint16_t u16(std::size_t offset) const
    {
        return little_ ? static_cast<std::uint16_t>(at(offset) | at(offset + 1) << 8)
                       : static_cast<std::uint16_t>(at(offset) << 8 | at(offset + 1));
    }
    std::uint32_t u32(std::size_t offset) const
    {
        const std::uint32_t a = u16(offset), b = u16(offset + 2);
        return little_ ? a | b << 16 : a << 16 | b;
    }

private:
    unsigned at(std::size_t offset) const { return bytes_[start_ + offset]; }
    const std::vector<unsigned char>& bytes_;
    std::size_t start_;
    bool little_ = true;
};

// The offset of the IFD after the one at this offset, or nothing.
std::optional<std::uint32_t> nextIfd(const Tiff& tiff, std::uint32_t ifd)
{
    if (!tiff.has(ifd, 2))
        return std::nullopt;
    const std::uint32_t entries = tiff.u16(ifd);
    if (entries > kMostEntries || !tiff.has(ifd + 2, std::size_t{entries} * 12 + 4))
        return std::nullopt;
    return tiff.u32(ifd + 2 + std::size_t{entries} * 12);
}

// A tag's one SHORT or LONG value in the IFD at this offset.
std::optional<std::uint32_t> tagValue(const Tiff& tiff, std::uint32_t ifd, std::uint16_t tag)
{
    if (!tiff.has(ifd, 2))
        return std::nullopt;
    const std::uint32_t entries = tiff.u16(ifd);
    if (entries > kMostEntries || !tiff.has(ifd + 2, std::size_t{entries} * 12))
        return std::nullopt;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + std::size_t{i} * 12;
        if (tiff.u16(entry) != tag || tiff.u32(entry + 4) != 1)
            continue;
        const std::uint16_t type = tiff.u16(entry + 2);
        if (type == kTypeShort)
            return tiff.u16(entry + 8);
        if (type == kTypeLong)
            return tiff.u32(entry + 8);
        return std::nullopt;
    }
    return std::nullopt;
}

// The picture inside an Exif segment's TIFF structure, which starts at start.
std::vector<unsigned char> pictureIn(const std::vector<unsigned char>& segment, std::size_t start)
{
    Tiff tiff(segment, start);
    if (!tiff.readOrder())
        return {};
    const std::uint32_t ifd0 = tiff.u32(4);
    const std::optional<std::uint32_t> ifd1 = nextIfd(tiff, ifd0);
    if (!ifd1 || *ifd1 == 0 || *ifd1 == ifd0)
        return {};
    const std::optional<std::uint32_t> offset = tagValue(tiff, *ifd1, kJpegInterchangeFormat);
    const std::optional<std::uint32_t> length = tagValue(tiff, *ifd1, kJpegInterchangeFormatLength);
    if (!offset || !length || *length < 4 || !tiff.has(*offset, *length))
        return {};
    const auto first = segment.begin() + static_cast<std::ptrdiff_t>(start + *offset);
    // A JPEG stream of its own, or nothing.
    if (first[0] != 0xFF || first[1] != 0xD8)
        return {};
    return {first, first + *length};
}

}  // namespace

std::vector<unsigned char> exifThumbnail(HeaderSource& source)
{
    std::vector<unsigned char> head;
    int error = 0;
    const std::int64_t limit = std::min<std::int64_t>(source.size(), kThumbnailSearchLimit);
    if (limit < 4 || !source.read(0, static_cast<std::size_t>(limit), head, error) || head.size() < 4 || head[0] != 0xFF
        || head[1] != 0xD8)
        return {};
    std::size_t at = 2;
    for (int segments = 0; segments < kMostSegments; ++segments) {
        // Fill bytes before a marker are allowed; a bounded run of them.
        std::size_t fill = 0;
        while (at + 1 < head.size() && head[at] == 0xFF && head[at + 1] == 0xFF && fill++ < 64)
            ++at;
        if (at + 4 > head.size() || head[at] != 0xFF)
            return {};
        const unsigned marker = head[at + 1];
        // The image data begins, or the stream ends: no Exif segment.
        if (marker == 0xDA || marker == 0xD9)
            return {};
        const std::size_t length = std::size_t{head[at + 2]} << 8 | head[at + 3];
        if (length < 2 || at + 2 + length > head.size())
            return {};
        static constexpr unsigned char kExif[] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == 0xE1 && length >= 2 + sizeof kExif && std::memcmp(&head[at + 4], kExif, sizeof kExif) == 0) {
            const std::vector<unsigned char> segment(head.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                                     head.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
            return pictureIn(segment, sizeof kExif);
        }
        at += 2 + length;
    }
    return {};
}

PhotoPreview readPhotoPreview(const std::string& path)
{
    PhotoPreview preview;
    struct stat before {};
    if (stat(path.c_str(), &before) != 0) {
        preview.error = errno;
        return preview;
    }
    if (!S_ISREG(before.st_mode)) {
        preview.state = PhotoPreview::State::NotAFile;
        return preview;
    }
    // Without blocking, so that a FIFO that took the name meanwhile is
    // opened and seen for what it is, not waited on.
    preview.file = Descriptor(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!preview.file.isOpen() || fstat(preview.file.get(), &status) != 0) {
        preview.error = errno;
        preview.file.reset();
        return preview;
    }
    if (!S_ISREG(status.st_mode)) {
        preview.state = PhotoPreview::State::NotAFile;
        preview.file.reset();
        return preview;
    }
    preview.size = status.st_size;
    DescriptorSource source(preview.file.get(), status.st_size);
    const HeaderRead header = readHeader(source, FileKind::Jpeg);
    if (header.outcome == HeaderRead::Outcome::Failed) {
        preview.error = header.error;
        preview.file.reset();
        return preview;
    }
    preview.state = PhotoPreview::State::Read;
    preview.captureTime = header.capture.time;
    preview.thumbnail = exifThumbnail(source);
    return preview;
}

}  // namespace pairsweep
