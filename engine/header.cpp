// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "header.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

namespace pairsweep {

MemorySource::MemorySource(const unsigned char* data, std::size_t size)
    : data_(data)
    , size_(size)
{
}

std::int64_t MemorySource::size() const
{
    return static_cast<std::int64_t>(size_);
}

bool MemorySource::read(std::int64_t offset, std::size_t length, std::vector<unsigned char>& out, int& /*error*/)
{
    out.clear();
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= size_)
        return true;
    const std::size_t at = static_cast<std::size_t>(offset);
    out.assign(data_ + at, data_ + at + std::min(length, size_ - at));
    return true;
}

DescriptorSource::DescriptorSource(int fd, std::int64_t size)
    : fd_(fd)
    , size_(size)
{
}

std::int64_t DescriptorSource::size() const
{
    return size_;
}

bool DescriptorSource::read(std::int64_t offset, std::size_t length, std::vector<unsigned char>& out, int& error)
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

bool isCaptureTime(const std::string& time)
{
    static constexpr std::string_view kForm = "dddd:dd:dd dd:dd:dd";
    if (time.size() != kForm.size() || time.starts_with("0000"))
        return false;
    for (std::size_t i = 0; i < time.size(); ++i)
        if (kForm[i] == 'd' ? time[i] < '0' || time[i] > '9' : time[i] != kForm[i])
            return false;
    return true;
}

namespace {

using Outcome = HeaderRead::Outcome;

// The first read, which tells the format and, for the files cameras write,
// holds all that is asked for; each later read takes this much too, so that
// a structure the file points to further on costs one read, not one per field.
constexpr std::size_t kWindow = std::size_t{4} * 1024;
constexpr std::int64_t kWindowBytes = static_cast<std::int64_t>(kWindow);
// Cameras write the Exif segment first or second; a few segments more are
// looked at, no more.
constexpr int kMaxSegments = 16;
// Fill bytes passed over in one stream: encoders write none or a few.
constexpr int kMaxFillBytes = 4096;
// Cameras write a few dozen entries per IFD, a few hundred at most.
constexpr std::uint32_t kMaxEntries = 400;
// The text fields asked for are a few dozen characters; a longer one is not
// a camera's, and says nothing.
constexpr std::uint32_t kMaxText = 256;
// Boxes looked at per level of a CR3 file, entries per heap of a CRW file.
constexpr int kMaxBoxes = 32;
constexpr std::uint32_t kMaxHeapEntries = 400;

// The file's bytes through two buffers of kWindow: the head, read first, and
// the last window read elsewhere. After a read error nothing more is read.
class Reader {
public:
    explicit Reader(HeaderSource& source)
        : source_(source)
        , size_(std::max<std::int64_t>(source.size(), 0))
    {
    }

    std::int64_t size() const { return size_; }
    bool failed() const { return failed_; }
    int error() const { return error_; }
    std::size_t bytesRead() const { return read_; }
    std::size_t reads() const { return reads_; }

    // Up to length bytes at offset: fewer where the file ends or the limit is
    // reached, none after a read error. A structure read from its end (a CRW
    // heap's table) has the window read end where the bytes asked for end.
    std::vector<unsigned char> bytes(std::int64_t offset, std::size_t length, bool backward = false)
    {
        if (offset < 0 || offset >= size_ || length == 0 || failed_)
            return {};
        length = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(length), size_ - offset));
        for (const Window* window : {&head_, &last_})
            if (offset >= window->offset
                && offset + static_cast<std::int64_t>(length)
                       <= window->offset + static_cast<std::int64_t>(window->data.size()))
                return slice(*window, offset, length);
        Window& window = head_.data.empty() && offset == 0 ? head_ : last_;
        const std::int64_t from =
            backward ? std::max<std::int64_t>(0, offset + static_cast<std::int64_t>(length) - kWindowBytes) : offset;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(
            std::max<std::int64_t>(static_cast<std::int64_t>(length) + (offset - from), kWindowBytes), size_ - from));
        const std::size_t allowed = std::min(wanted, kHeaderReadLimit - read_);
        window.offset = from;
        window.data.clear();
        if (allowed < length + static_cast<std::size_t>(offset - from))
            return {};  // beyond the limit: not read at all
        int error = 0;
        ++reads_;
        if (!source_.read(from, allowed, window.data, error)) {
            error_ = error;
            failed_ = true;
            window.data.clear();
            return {};
        }
        read_ += window.data.size();
        if (window.data.size() <= static_cast<std::size_t>(offset - from))
            return {};
        return slice(window, offset, std::min(length, window.data.size() - static_cast<std::size_t>(offset - from)));
    }

    // The bytes at offset on that an earlier read holds already, without
    // reading: where they start, and how many there are (none where offset
    // lies in no window).
    const unsigned char* held(std::int64_t offset, std::size_t& length) const
    {
        for (const Window* window : {&head_, &last_})
            if (offset >= window->offset && offset < window->offset + static_cast<std::int64_t>(window->data.size())) {
                length = window->data.size() - static_cast<std::size_t>(offset - window->offset);
                return window->data.data() + (offset - window->offset);
            }
        length = 0;
        return nullptr;
    }

private:
    struct Window {
        std::int64_t offset = 0;
        std::vector<unsigned char> data;
    };

    static std::vector<unsigned char> slice(const Window& window, std::int64_t offset, std::size_t length)
    {
        const auto from = window.data.begin() + (offset - window.offset);
        return {from, from + static_cast<std::ptrdiff_t>(length)};
    }

    HeaderSource& source_;
    std::int64_t size_;
    Window head_;
    Window last_;
    std::size_t read_ = 0;
    std::size_t reads_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

std::uint16_t get16(const unsigned char* at, bool big)
{
    return static_cast<std::uint16_t>(big ? at[0] << 8 | at[1] : at[1] << 8 | at[0]);
}

std::uint32_t get32(const unsigned char* at, bool big)
{
    return big ? std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3]
               : std::uint32_t{at[3]} << 24 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[1]} << 8 | at[0];
}

bool startsWith(const std::vector<unsigned char>& bytes, std::size_t at, const char* text, std::size_t length)
{
    return bytes.size() >= at + length && std::memcmp(bytes.data() + at, text, length) == 0;
}

// A text field as cameras write it: it ends at its first NUL, whatever
// follows in the space the field was given; blanks around it are padding.
std::string trimmed(std::string text)
{
    text.resize(std::min(text.find('\0'), text.size()));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// ---- TIFF: the Exif segment of a JPEG stream, the RAW formats built on it,
// and the metadata boxes of CR3.

// A TIFF structure: where its header lies in the file, and how far its
// offsets may reach from there.
struct Tiff {
    std::int64_t base = 0;
    std::int64_t length = 0;
    bool big = false;
};

struct Field {
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::array<unsigned char, 4> value{};  // the value itself, or where it lies
};

constexpr std::uint16_t kAscii = 2;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kIfd = 13;

// The header of a TIFF structure: its byte order, its magic number (which
// tells ORF and RW2 from plain TIFF) and where IFD0 lies.
struct TiffHeader {
    std::uint16_t magic = 0;
    std::uint32_t firstIfd = 0;
};

std::optional<TiffHeader> tiffHeader(Reader& reader, Tiff& tiff)
{
    if (tiff.length < 8)
        return std::nullopt;
    const std::vector<unsigned char> header = reader.bytes(tiff.base, 8);
    if (header.size() < 8 || header[0] != header[1] || (header[0] != 'I' && header[0] != 'M'))
        return std::nullopt;
    tiff.big = header[0] == 'M';
    return TiffHeader{get16(header.data() + 2, tiff.big), get32(header.data() + 4, tiff.big)};
}

// The entries of the IFD at offset with the tags asked for (the first of
// each). False when its table does not lie whole within the structure: the
// IFD is then not read at all.
template <std::size_t N>
bool readIfd(Reader& reader, const Tiff& tiff, std::uint32_t offset, const std::array<std::uint16_t, N>& tags,
             std::array<std::optional<Field>, N>& fields)
{
    if (offset < 8 || tiff.length < 2 || offset > tiff.length - 2)
        return false;
    const std::vector<unsigned char> countBytes = reader.bytes(tiff.base + offset, 2);
    if (countBytes.size() < 2)
        return false;
    const std::uint32_t count = get16(countBytes.data(), tiff.big);
    const std::int64_t tableLength = std::int64_t{12} * count;
    if (count > kMaxEntries || tableLength > tiff.length - offset - 2)
        return false;
    const std::vector<unsigned char> table =
        reader.bytes(tiff.base + offset + 2, static_cast<std::size_t>(tableLength));
    if (table.size() < static_cast<std::size_t>(tableLength))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = table.data() + std::size_t{12} * i;
        const std::uint16_t tag = get16(entry, tiff.big);
        for (std::size_t k = 0; k < N; ++k)
            if (tag == tags[k] && !fields[k]) {
                Field field;
                field.type = get16(entry + 2, tiff.big);
                field.count = get32(entry + 4, tiff.big);
                std::copy(entry + 8, entry + 12, field.value.begin());
                fields[k] = field;
            }
    }
    return true;
}

// An ASCII field's text: inline when it fits in four bytes, else where the
// entry points within the structure. Anything else says nothing.
std::string textOf(Reader& reader, const Tiff& tiff, const std::optional<Field>& field)
{
    if (!field || field->type != kAscii || field->count == 0 || field->count > kMaxText)
        return {};
    if (field->count <= 4)
        return trimmed(std::string(field->value.begin(), field->value.begin() + field->count));
    const std::uint32_t offset = get32(field->value.data(), tiff.big);
    if (offset > tiff.length || field->count > tiff.length - offset)
        return {};
    const std::vector<unsigned char> text = reader.bytes(tiff.base + offset, field->count);
    if (text.size() < field->count)
        return {};
    return trimmed(std::string(text.begin(), text.end()));
}

// IFD0's camera: Make and Model, and where its Exif IFD lies (0: nowhere).
bool readCamera(Reader& reader, const Tiff& tiff, std::uint32_t ifd, Capture& capture, std::uint32_t& exifIfd)
{
    std::array<std::optional<Field>, 3> fields;
    if (!readIfd(reader, tiff, ifd, std::array<std::uint16_t, 3>{0x010F, 0x0110, 0x8769}, fields))
        return false;
    capture.make = textOf(reader, tiff, fields[0]);
    capture.model = textOf(reader, tiff, fields[1]);
    const auto& pointer = fields[2];
    exifIfd = pointer && (pointer->type == kLong || pointer->type == kIfd) && pointer->count == 1
                  ? get32(pointer->value.data(), tiff.big)
                  : 0;
    return true;
}

// The Exif IFD's shot: when, the fraction of that second, and which body.
void readShot(Reader& reader, const Tiff& tiff, std::uint32_t ifd, Capture& capture)
{
    std::array<std::optional<Field>, 3> fields;
    if (!readIfd(reader, tiff, ifd, std::array<std::uint16_t, 3>{0x9003, 0x9291, 0xA431}, fields))
        return;
    capture.time = textOf(reader, tiff, fields[0]);
    if (!isCaptureTime(capture.time))
        capture.time.clear();
    capture.subSeconds = textOf(reader, tiff, fields[1]);
    capture.serial = textOf(reader, tiff, fields[2]);
}

// A whole TIFF structure with one of these magic numbers. A header or IFD0
// that cannot be read is a broken structure (false); an Exif IFD or a value
// that cannot be read only leaves its fields empty.
bool readTiff(Reader& reader, Tiff tiff, std::initializer_list<std::uint16_t> magics, Capture& capture)
{
    const std::optional<TiffHeader> header = tiffHeader(reader, tiff);
    if (!header || std::find(magics.begin(), magics.end(), header->magic) == magics.end())
        return false;
    std::uint32_t exifIfd = 0;
    if (!readCamera(reader, tiff, header->firstIfd, capture, exifIfd))
        return false;
    if (exifIfd != 0)
        readShot(reader, tiff, exifIfd, capture);
    return true;
}

// ---- JPEG

bool isJpeg(const std::vector<unsigned char>& bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The Exif segment of the JPEG stream within [start, end): the markers are
// walked to the first Exif segment that says something, a few segments at
// most. Fill bytes (0xFF) before a marker are no segment, and only a few
// KiB of them are passed over. A stream that breaks off or breaks down
// before its image data is not a JPEG stream we can read (NotAPhoto); one
// that reaches its image data, or the bound, first says nothing (Data). An
// Exif segment gives what it holds, however damaged (Data); one that holds
// nothing (no TIFF structure, or one without any field asked for) leaves the
// walk going on to the next.
Outcome readJpeg(Reader& reader, std::int64_t start, std::int64_t end, Capture& capture)
{
    std::int64_t at = start + 2;  // after the start of image
    int fill = 0;
    for (int segments = 0; segments < kMaxSegments;) {
        if (at > end - 2)
            return Outcome::NotAPhoto;
        const std::vector<unsigned char> marker =
            reader.bytes(at, static_cast<std::size_t>(std::min<std::int64_t>(4, end - at)));
        if (marker.size() < 2 || marker[0] != 0xFF)
            return Outcome::NotAPhoto;
        const unsigned char type = marker[1];
        if (type == 0xFF) {
            // Fill bytes: the run of them held already is passed over at
            // once, up to the last, which is the marker's own 0xFF. The
            // first of them is the one just read.
            std::size_t held = 0;
            const unsigned char* bytes = reader.held(at + 1, held);
            const std::size_t most = std::min(
                {held, static_cast<std::size_t>(end - (at + 1)), static_cast<std::size_t>(kMaxFillBytes - fill) + 1});
            std::size_t run = 1;
            while (run < most && bytes[run] == 0xFF)
                ++run;
            fill += static_cast<int>(run);
            if (fill > kMaxFillBytes)
                return Outcome::Data;
            at += static_cast<std::int64_t>(run);
            continue;
        }
        ++segments;
        if (type == 0xD8 || type == 0x01 || (type >= 0xD0 && type <= 0xD7)) {
            at += 2;
            continue;
        }
        if (type == 0xDA || type == 0xD9)  // the image data, or its end
            return Outcome::Data;
        if (marker.size() < 4)
            return Outcome::NotAPhoto;
        const std::int64_t length = std::int64_t{marker[2]} << 8 | marker[3];
        if (length < 2)
            return Outcome::NotAPhoto;
        if (type == 0xE1 && length >= 8 && startsWith(reader.bytes(at + 4, 6), 0, "Exif\0\0", 6)) {
            Capture found;
            readTiff(reader, Tiff{at + 10, std::min(length - 8, end - (at + 10))}, {42}, found);
            if (found != Capture{}) {
                capture = found;
                return Outcome::Data;
            }
        }
        at += 2 + length;
    }
    return Outcome::Data;
}

// ---- RAF: its header gives where its JPEG preview, which holds the capture
// data, lies.

Outcome readRaf(Reader& reader, const std::vector<unsigned char>& head, Capture& capture)
{
    if (head.size() < 92)
        return Outcome::NotAPhoto;
    const std::int64_t offset = get32(head.data() + 84, true);
    const std::int64_t length = get32(head.data() + 88, true);
    if (offset < 92 || offset >= reader.size())
        return Outcome::NotAPhoto;
    const std::int64_t end = length > 0 ? std::min(reader.size(), offset + length) : reader.size();
    if (!isJpeg(reader.bytes(offset, 3)))
        return Outcome::NotAPhoto;
    return readJpeg(reader, offset, end, capture);
}

// ---- CR3: ISO base media boxes; Canon's metadata box in moov holds IFD0 in
// CMT1 and the Exif IFD in CMT2, each a TIFF structure of its own.

struct Box {
    std::array<char, 4> type{};
    std::int64_t payload = 0;
    std::int64_t end = 0;
    std::vector<unsigned char> usertype;  // a uuid box's 16 bytes
};

// The box at offset, which must lie whole within its parent's end.
std::optional<Box> boxAt(Reader& reader, std::int64_t offset, std::int64_t end)
{
    if (offset > end - 8)
        return std::nullopt;
    const std::vector<unsigned char> header = reader.bytes(offset, 8);
    if (header.size() < 8)
        return std::nullopt;
    Box box;
    std::copy_n(header.begin() + 4, box.type.size(), box.type.begin());
    const std::uint32_t size = get32(header.data(), true);
    std::int64_t length = size;
    box.payload = offset + 8;
    if (size == 1) {  // a 64-bit size follows
        const std::vector<unsigned char> large = reader.bytes(offset + 8, 8);
        if (large.size() < 8 || large[0] != 0 || large[1] != 0)
            return std::nullopt;  // beyond any file's size: broken
        length =
            static_cast<std::int64_t>(std::uint64_t{get32(large.data(), true)} << 32 | get32(large.data() + 4, true));
        box.payload += 8;
    } else if (size == 0) {  // up to the end of its parent
        length = end - offset;
    }
    if (length < box.payload - offset || length > end - offset)
        return std::nullopt;
    box.end = offset + length;
    if (std::memcmp(box.type.data(), "uuid", 4) == 0) {
        box.usertype = reader.bytes(box.payload, 16);
        if (box.usertype.size() < 16 || box.end - box.payload < 16)
            return std::nullopt;
        box.payload += 16;
    }
    return box;
}

// The first child of type within [from, end), a few boxes looked at at most.
std::optional<Box> findBox(Reader& reader, std::int64_t from, std::int64_t end, const char* type,
                           const unsigned char* usertype = nullptr)
{
    std::int64_t at = from;
    for (int boxes = 0; boxes < kMaxBoxes && at < end; ++boxes) {
        std::optional<Box> box = boxAt(reader, at, end);
        if (!box)
            return std::nullopt;
        if (std::memcmp(box->type.data(), type, 4) == 0
            && (usertype == nullptr || std::memcmp(box->usertype.data(), usertype, 16) == 0))
            return box;
        at = box->end;
    }
    return std::nullopt;
}

Outcome readCr3(Reader& reader, Capture& capture)
{
    static const unsigned char canon[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                            0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
    const std::optional<Box> ftyp = boxAt(reader, 0, reader.size());
    if (!ftyp)
        return Outcome::NotAPhoto;
    const std::optional<Box> moov = findBox(reader, ftyp->end, reader.size(), "moov");
    if (!moov)
        return Outcome::NotAPhoto;
    const std::optional<Box> metadata = findBox(reader, moov->payload, moov->end, "uuid", canon);
    if (!metadata)
        return Outcome::NotAPhoto;
    // Either box missing or broken leaves its fields empty: the file's own
    // structure was whole.
    if (const std::optional<Box> cmt1 = findBox(reader, metadata->payload, metadata->end, "CMT1")) {
        Tiff tiff{cmt1->payload, cmt1->end - cmt1->payload};
        std::uint32_t exifIfd = 0;
        if (const std::optional<TiffHeader> header = tiffHeader(reader, tiff); header && header->magic == 42)
            readCamera(reader, tiff, header->firstIfd, capture, exifIfd);
    }
    if (const std::optional<Box> cmt2 = findBox(reader, metadata->payload, metadata->end, "CMT2")) {
        Tiff tiff{cmt2->payload, cmt2->end - cmt2->payload};
        if (const std::optional<TiffHeader> header = tiffHeader(reader, tiff); header && header->magic == 42)
            readShot(reader, tiff, header->firstIfd, capture);
    }
    return Outcome::Data;
}

// ---- CRW: Canon's CIFF heaps. Each heap ends with where its table lies;
// the table's entries point into the heap or hold their value themselves.
// Make and Model lie in 0x080a of the camera object (0x2807) of the image
// properties (0x300a), the capture time in 0x180e of the image properties.

struct Heap {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

struct HeapEntry {
    std::uint16_t tag = 0;  // without the bits that say where the value lies
    bool inDirectory = false;
    std::array<unsigned char, 8> value{};  // the value itself, or its size and offset
};

std::optional<std::vector<HeapEntry>> heapEntries(Reader& reader, const Heap& heap, bool big)
{
    const std::int64_t length = heap.end - heap.start;
    if (length < 6)
        return std::nullopt;
    const std::vector<unsigned char> last = reader.bytes(heap.end - 4, 4, true);
    if (last.size() < 4)
        return std::nullopt;
    const std::int64_t tableAt = get32(last.data(), big);
    if (tableAt > length - 6)
        return std::nullopt;
    const std::vector<unsigned char> countBytes = reader.bytes(heap.start + tableAt, 2);
    if (countBytes.size() < 2)
        return std::nullopt;
    const std::uint32_t count = get16(countBytes.data(), big);
    const std::int64_t tableLength = std::int64_t{10} * count;
    if (count > kMaxHeapEntries || tableLength > length - 4 - tableAt - 2)
        return std::nullopt;
    const std::vector<unsigned char> table =
        reader.bytes(heap.start + tableAt + 2, static_cast<std::size_t>(tableLength));
    if (table.size() < static_cast<std::size_t>(tableLength))
        return std::nullopt;
    std::vector<HeapEntry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = table.data() + std::size_t{10} * i;
        const std::uint16_t tag = get16(entry, big);
        const std::uint16_t location = tag & 0xC000;
        if (location != 0x0000 && location != 0x4000)
            continue;
        HeapEntry found;
        found.tag = tag & 0x3FFF;
        found.inDirectory = location == 0x4000;
        std::copy(entry + 2, entry + 10, found.value.begin());
        entries.push_back(found);
    }
    return entries;
}

const HeapEntry* entryOf(const std::vector<HeapEntry>& entries, std::uint16_t tag)
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const HeapEntry& e) { return e.tag == tag; });
    return found == entries.end() ? nullptr : &*found;
}

// Where an entry's value lies in its heap, when it lies whole within it.
std::optional<Heap> valueRange(const Heap& heap, const HeapEntry& entry, bool big)
{
    const std::int64_t size = get32(entry.value.data(), big);
    const std::int64_t offset = get32(entry.value.data() + 4, big);
    if (entry.inDirectory || offset > heap.end - heap.start || size > heap.end - heap.start - offset)
        return std::nullopt;
    return Heap{heap.start + offset, heap.start + offset + size};
}

// An entry's value, up to limit bytes: an entry whose value is larger says
// nothing.
std::vector<unsigned char> valueOf(Reader& reader, const Heap& heap, const HeapEntry& entry, bool big,
                                   std::size_t limit)
{
    if (entry.inDirectory)
        return {entry.value.begin(), entry.value.end()};
    const std::optional<Heap> range = valueRange(heap, entry, big);
    if (!range || range->end - range->start > static_cast<std::int64_t>(limit))
        return {};
    std::vector<unsigned char> value = reader.bytes(range->start, static_cast<std::size_t>(range->end - range->start));
    if (value.size() < static_cast<std::size_t>(range->end - range->start))
        return {};
    return value;
}

// The capture time as seconds since 1970 in the camera's own time, written
// as the time of day it names.
std::string timeText(std::uint32_t seconds)
{
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds{seconds}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d:%02u:%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

Outcome readCrw(Reader& reader, const std::vector<unsigned char>& head, Capture& capture)
{
    const bool big = head[0] == 'M';
    const std::int64_t headerLength = get32(head.data() + 2, big);
    if (headerLength < 14 || headerLength >= reader.size())
        return Outcome::NotAPhoto;
    const std::optional<std::vector<HeapEntry>> root = heapEntries(reader, Heap{headerLength, reader.size()}, big);
    if (!root)
        return Outcome::NotAPhoto;
    // Past the root heap, what is missing or broken leaves its fields empty.
    const HeapEntry* propertiesEntry = entryOf(*root, 0x300a);
    const std::optional<Heap> properties =
        propertiesEntry ? valueRange(Heap{headerLength, reader.size()}, *propertiesEntry, big) : std::nullopt;
    if (!properties)
        return Outcome::Data;
    const std::optional<std::vector<HeapEntry>> entries = heapEntries(reader, *properties, big);
    if (!entries)
        return Outcome::Data;
    if (const HeapEntry* stamp = entryOf(*entries, 0x180e)) {
        const std::vector<unsigned char> value = valueOf(reader, *properties, *stamp, big, kMaxText);
        // Any 32-bit count of seconds is a time of 1970 to 2106, in the
        // camera's form.
        if (value.size() >= 8)
            capture.time = timeText(get32(value.data(), big));
    }
    const HeapEntry* cameraEntry = entryOf(*entries, 0x2807);
    const std::optional<Heap> camera = cameraEntry ? valueRange(*properties, *cameraEntry, big) : std::nullopt;
    const std::optional<std::vector<HeapEntry>> cameraEntries = camera ? heapEntries(reader, *camera, big)
                                                                       : std::nullopt;
    if (!cameraEntries)
        return Outcome::Data;
    if (const HeapEntry* makeModel = entryOf(*cameraEntries, 0x080a)) {
        // Two strings, each ended by a NUL: the make, then the model.
        const std::vector<unsigned char> value = valueOf(reader, *camera, *makeModel, big, kMaxText);
        const std::string text(value.begin(), value.end());
        const std::size_t makeEnd = std::min(text.find('\0'), text.size());
        capture.make = trimmed(text.substr(0, makeEnd));
        if (makeEnd < text.size())
            capture.model = trimmed(text.substr(makeEnd + 1, text.find('\0', makeEnd + 1) - (makeEnd + 1)));
    }
    return Outcome::Data;
}

// ---- The format, by its first bytes.

enum class Format { Jpeg, Tiff, Orf, Rw2, Raf, Cr3, Crw, Unread, Unknown };

Format formatOf(const std::vector<unsigned char>& head)
{
    if (isJpeg(head))
        return Format::Jpeg;
    if (startsWith(head, 0, "II*\0", 4) || startsWith(head, 0, "MM\0*", 4))
        return Format::Tiff;
    if (startsWith(head, 0, "IIRO", 4) || startsWith(head, 0, "IIRS", 4) || startsWith(head, 0, "MMOR", 4))
        return Format::Orf;
    if (startsWith(head, 0, "IIU\0", 4))
        return Format::Rw2;
    if (startsWith(head, 0, "FUJIFILMCCD-RAW ", 16))
        return Format::Raf;
    if (startsWith(head, 4, "ftypcrx ", 8))
        return Format::Cr3;
    if ((startsWith(head, 0, "II", 2) || startsWith(head, 0, "MM", 2)) && startsWith(head, 6, "HEAPCCDR", 8))
        return Format::Crw;
    // Sigma's X3F, Minolta's MRW.
    if (startsWith(head, 0, "FOVb", 4) || startsWith(head, 0, "\0MRM", 4))
        return Format::Unread;
    return Format::Unknown;
}

Outcome readFormat(Reader& reader, const std::vector<unsigned char>& head, FileKind kind, Capture& capture)
{
    const Format format = formatOf(head);
    if (format == Format::Jpeg)
        return readJpeg(reader, 0, reader.size(), capture);
    if (kind == FileKind::Jpeg)
        return Outcome::NotAPhoto;
    const Tiff whole{0, reader.size()};
    switch (format) {
    case Format::Tiff: return readTiff(reader, whole, {42}, capture) ? Outcome::Data : Outcome::NotAPhoto;
    case Format::Orf: return readTiff(reader, whole, {0x4F52, 0x5352}, capture) ? Outcome::Data : Outcome::NotAPhoto;
    case Format::Rw2: return readTiff(reader, whole, {0x55}, capture) ? Outcome::Data : Outcome::NotAPhoto;
    case Format::Raf: return readRaf(reader, head, capture);
    case Format::Cr3: return readCr3(reader, capture);
    case Format::Crw: return readCrw(reader, head, capture);
    case Format::Unread: return Outcome::Unread;
    default: return Outcome::NotAPhoto;
    }
}

}  // namespace

HeaderRead readHeader(HeaderSource& source, FileKind kind)
{
    HeaderRead result;
    Reader reader(source);
    const std::vector<unsigned char> head = reader.bytes(0, kWindow);
    Capture capture;
    const Outcome outcome = head.empty() ? Outcome::NotAPhoto : readFormat(reader, head, kind, capture);
    result.bytesRead = reader.bytesRead();
    result.reads = reader.reads();
    // A read that failed anywhere may have hidden what the file says: that
    // is never taken as a file that says nothing.
    if (reader.failed()) {
        result.outcome = Outcome::Failed;
        result.error = reader.error();
        return result;
    }
    result.outcome = outcome;
    if (outcome == Outcome::Data)
        result.capture = capture;
    return result;
}

}  // namespace pairsweep
