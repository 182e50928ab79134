// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "capturefiles.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace pairsweep::testing {
namespace {

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG, 7 UNDEFINED
    std::string value;   // ASCII text without its NUL, a SHORT's 2 or a LONG's 4 bytes, or the bytes
};

class Writer {
public:
    explicit Writer(bool bigEndian)
        : big_(bigEndian)
    {
    }
    void u16(std::string& out, std::uint16_t value) const
    {
        const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
        out.push_back(big_ ? bytes[1] : bytes[0]);
        out.push_back(big_ ? bytes[0] : bytes[1]);
    }
    void u32(std::string& out, std::uint32_t value) const
    {
        for (int i = 0; i < 4; ++i) {
            const int shift = big_ ? 24 - 8 * i : 8 * i;
            out.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    }
    std::string u32(std::uint32_t value) const
    {
        std::string out;
        u32(out, value);
        return out;
    }
    std::string u16(std::uint16_t value) const
    {
        std::string out;
        u16(out, value);
        return out;
    }

    // An IFD at offset, its long values after it; the entries are sorted by
    // tag already. Answers the IFD and its values, and where the next free
    // offset is.
    std::string ifd(const std::vector<Entry>& entries, std::uint32_t offset) const
    {
        std::string table;
        std::string values;
        const std::uint32_t valuesAt = offset + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
        u16(table, static_cast<std::uint16_t>(entries.size()));
        for (const Entry& entry : entries) {
            std::string data = entry.value;
            if (entry.type == 2)
                data.push_back('\0');
            const std::uint32_t count = entry.type == 2 || entry.type == 7 ? static_cast<std::uint32_t>(data.size())
                                                                           : 1;
            u16(table, entry.tag);
            u16(table, entry.type);
            u32(table, count);
            if (data.size() <= 4) {
                data.resize(4, '\0');
                table += data;
            } else {
                u32(table, valuesAt + static_cast<std::uint32_t>(values.size()));
                values += data;
                if (values.size() % 2)
                    values.push_back('\0');
            }
        }
        u32(table, 0);  // no next IFD
        return table + values;
    }

private:
    bool big_;
};

// The tags of IFD0 that name the camera; the tags of the Exif IFD that tell
// when it shot and with which body. Tags left empty are left out.
std::vector<Entry> cameraEntries(const CaptureTags& tags)
{
    std::vector<Entry> entries;
    if (!tags.make.empty())
        entries.push_back({0x010F, 2, tags.make});
    if (!tags.model.empty())
        entries.push_back({0x0110, 2, tags.model});
    return entries;
}

std::vector<Entry> shotEntries(const CaptureTags& tags)
{
    std::vector<Entry> entries;
    if (!tags.time.empty())
        entries.push_back({0x9003, 2, tags.time});
    if (!tags.subSeconds.empty())
        entries.push_back({0x9291, 2, tags.subSeconds});
    if (!tags.serial.empty())
        entries.push_back({0xA431, 2, tags.serial});
    return entries;
}

}  // namespace

namespace {

// A TIFF structure under this header's first four bytes, IFD0 at firstIfd:
// IFD0 with these entries and a pointer to the Exif IFD with those.
std::string tiffLayout(const std::string& magic, std::uint32_t firstIfd, std::vector<Entry> first,
                       const std::vector<Entry>& exif, bool bigEndian)
{
    const Writer writer(bigEndian);
    std::string out = magic;
    writer.u32(out, firstIfd);
    out.resize(firstIfd, '\0');
    // The Exif IFD's place is known once IFD0's size is: IFD0 is laid out
    // with a placeholder first.
    first.push_back({0x8769, 4, writer.u32(0)});
    const std::string sized = writer.ifd(first, firstIfd);
    const std::uint32_t exifAt = firstIfd + static_cast<std::uint32_t>(sized.size());
    first.back().value = writer.u32(exifAt);
    out += writer.ifd(first, firstIfd);
    out += writer.ifd(exif, exifAt);
    return out;
}

}  // namespace

std::string exifTiff(const CaptureTags& tags, bool bigEndian)
{
    return tiffLayout(bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4), 8, cameraEntries(tags),
                      shotEntries(tags), bigEndian);
}

namespace {

// A TIFF structure whose first IFD holds these entries itself.
std::string tiffOf(const std::vector<Entry>& entries)
{
    const Writer writer(false);
    std::string out("II*\0", 4);
    writer.u32(out, 8);
    return out + writer.ifd(entries, 8);
}

std::string box(const char* type, const std::string& payload)
{
    const std::uint32_t size = static_cast<std::uint32_t>(8 + payload.size());
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((size >> shift) & 0xFF));
    return out + type + payload;
}

}  // namespace

std::string cr3WithCapture(const CaptureTags& tags, std::size_t imageBytes)
{
    // Canon's box of metadata: IFD0 in CMT1, the Exif tags in CMT2.
    const std::string canon("\x85\xc0\xb6\x87\x82\x0f\x11\xe0\x81\x11\xf4\xce\x46\x2b\x6a\x48", 16);
    const std::string moov = box(
        "moov", box("uuid", canon + box("CMT1", tiffOf(cameraEntries(tags))) + box("CMT2", tiffOf(shotEntries(tags)))));
    return box("ftyp", std::string("crx \0\0\0\1crx isom", 16)) + moov + box("mdat", std::string(imageBytes, '\x5A'));
}

std::string jpegWithCapture(const CaptureTags& tags)
{
    const std::string tiff = exifTiff(tags);
    const std::size_t length = 2 + 6 + tiff.size();
    std::string out("\xFF\xD8", 2);
    out += "\xFF\xE1";
    out.push_back(static_cast<char>(length >> 8));
    out.push_back(static_cast<char>(length & 0xFF));
    out += std::string("Exif\0\0", 6) + tiff;
    // A stand-in for the image: a start of scan and its end.
    out += std::string("\xFF\xDA\x00\x02", 4) + std::string(64, '\x55') + "\xFF\xD9";
    return out;
}

std::string withExifThumbnail(const std::string& jpeg, const std::string& picture, const ThumbnailLayout& layout)
{
    const bool big = layout.bigEndian;
    auto u16 = [big](std::string& out, unsigned value) {
        const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
        out += big ? std::string{bytes[1], bytes[0]} : std::string{bytes[0], bytes[1]};
    };
    auto u32 = [&u16, big](std::string& out, std::uint32_t value) {
        u16(out, big ? value >> 16 : value & 0xFFFF);
        u16(out, big ? value & 0xFFFF : value >> 16);
    };
    auto entry = [&](std::string& out, unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        u16(out, tag);
        u16(out, type);
        u32(out, count);
        if (type == 3) {
            u16(out, value);
            u16(out, 0);
        } else {
            u32(out, value);
        }
    };
    // IFD0 at 8 (18 bytes), the Exif IFD at 26 (18), the time at 44 (20),
    // IFD1 at 64 (42), the picture at 106.
    constexpr std::uint32_t kExif = 26, kTime = 44, kIfd1 = 64, kPicture = 106;
    std::string tiff = big ? std::string("MM", 2) : std::string("II", 2);
    u16(tiff, 42);
    u32(tiff, 8);
    u16(tiff, 1);
    if (layout.time.empty())
        entry(tiff, 0x0112, 3, 1, 1);  // Orientation
    else
        entry(tiff, 0x8769, 4, 1, kExif);
    u32(tiff, layout.nextIfdIsIfd0 ? 8 : kIfd1);
    u16(tiff, layout.time.empty() ? 0 : 1);
    if (!layout.time.empty())
        entry(tiff, 0x9003, 2, 20, kTime);
    else
        tiff += std::string(12, '\0');
    u32(tiff, 0);
    std::string time = layout.time;
    time.resize(20, '\0');
    tiff += time;
    u16(tiff, layout.entriesRecorded);
    entry(tiff, 0x0103, 3, 1, 6);  // JPEG compression
    entry(tiff, 0x0201, 4, 1, static_cast<std::uint32_t>(kPicture + layout.offsetShift));
    entry(tiff, 0x0202, 4, 1,
          static_cast<std::uint32_t>(layout.recordedLength >= 0 ? layout.recordedLength : picture.size()));
    u32(tiff, 0);
    tiff += picture;
    const std::size_t length = 2 + 6 + tiff.size();
    std::string out = jpeg.substr(0, 2) + "\xFF\xE1";
    out.push_back(static_cast<char>(length >> 8));
    out.push_back(static_cast<char>(length & 0xFF));
    return out + std::string("Exif\0\0", 6) + tiff + jpeg.substr(2);
}

std::string tiffRawWithCapture(const CaptureTags& tags, std::size_t imageBytes, bool bigEndian)
{
    return exifTiff(tags, bigEndian) + std::string(imageBytes, '\x5A');
}

std::string tiffRawWithMakerNote(const CaptureTags& tags, std::size_t makerNoteBytes)
{
    // The Exif IFD's values are laid out in the order of its entries, which
    // is the order of their tags: the maker note (0x927C) comes after the
    // time and before the serial number (0xA431).
    std::vector<Entry> exif = shotEntries(tags);
    std::string note = "Nikon";
    note.resize(makerNoteBytes, '\x4E');
    exif.push_back({0x927C, 7, note});
    std::sort(exif.begin(), exif.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    return tiffLayout(std::string("II*\0", 4), 8, cameraEntries(tags), exif, false) + std::string(8192, '\x5A');
}

std::string rw2WithCapture(const CaptureTags& tags)
{
    // Panasonic's IFD0 holds its own tags beside Make, Model and the Exif
    // pointer: the version of its RAW format and the sensor's size.
    const Writer writer(false);
    std::vector<Entry> first{{0x0001, 7, "0340"}, {0x0002, 3, writer.u16(5200)}, {0x0003, 3, writer.u16(3904)}};
    for (const Entry& entry : cameraEntries(tags))
        first.push_back(entry);
    return tiffLayout(std::string("IIU\0", 4), 0x18, first, shotEntries(tags), false) + std::string(8192, '\x5A');
}

std::string orfWithCapture(const CaptureTags& tags)
{
    return tiffLayout(std::string("IIRO", 4), 8, cameraEntries(tags), shotEntries(tags), false)
           + std::string(8192, '\x5A');
}

namespace {

// A CIFF heap: its values, then its table of entries (tag, size, offset
// within the heap), then where that table lies.
struct HeapValue {
    std::uint16_t tag;
    std::string value;
};

std::string heap(const std::vector<HeapValue>& values)
{
    const Writer writer(false);
    std::string data;
    std::string table = writer.u16(static_cast<std::uint16_t>(values.size()));
    for (const HeapValue& value : values) {
        table += writer.u16(value.tag);
        table += writer.u32(static_cast<std::uint32_t>(value.value.size()));
        table += writer.u32(static_cast<std::uint32_t>(data.size()));
        data += value.value;
        if (data.size() % 2)
            data.push_back('\0');
    }
    return data + table + writer.u32(static_cast<std::uint32_t>(data.size()));
}

// "YYYY:MM:DD HH:MM:SS" as the seconds since 1970 that CRW files hold, the
// camera's own time taken as if it were UTC.
std::uint32_t secondsOf(const std::string& time)
{
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    if (std::sscanf(time.c_str(), "%d:%u:%u %d:%d:%d", &year, &month, &day, &hours, &minutes, &seconds) != 6)
        return 0;
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return static_cast<std::uint32_t>(date.time_since_epoch().count() * 86400 + hours * 3600 + minutes * 60 + seconds);
}

}  // namespace

std::string crwWithCapture(const CaptureTags& tags, std::size_t imageBytes, std::size_t previewBytes)
{
    const Writer writer(false);
    std::vector<HeapValue> camera;
    if (!tags.make.empty() || !tags.model.empty()) {
        std::string makeModel = tags.make + std::string(1, '\0') + tags.model + std::string(1, '\0');
        makeModel.resize(32, '\0');
        camera.push_back({0x080a, makeModel});
    }
    camera.push_back({0x0810, std::string("Owner").append(27, '\0')});
    std::vector<HeapValue> properties;
    if (!tags.time.empty())
        properties.push_back({0x180e, writer.u32(secondsOf(tags.time)) + writer.u32(0) + writer.u32(0)});
    properties.push_back({0x2807, heap(camera)});
    std::vector<HeapValue> root{{0x2005, std::string(imageBytes, '\x5A')}, {0x300a, heap(properties)}};
    if (previewBytes > 0)
        root.push_back({0x2007, std::string(previewBytes, 'P')});
    std::string out("II", 2);
    writer.u32(out, 26);
    out += "HEAPCCDR";
    writer.u32(out, 0x00010002);
    out += std::string(8, '\0');
    return out + heap(root);
}

std::string rafWithCapture(const CaptureTags& tags)
{
    std::string out = "FUJIFILMCCD-RAW 0201FF383501";
    out.resize(160, '\0');
    const std::uint32_t offset = 160;
    const std::string preview = jpegWithCapture(tags);
    for (int i = 0; i < 4; ++i)
        out[84 + i] = static_cast<char>((offset >> (24 - 8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i)
        out[88 + i] = static_cast<char>((preview.size() >> (24 - 8 * i)) & 0xFF);
    return out + preview + std::string(4096, 'R');
}

std::string asfHeader()
{
    // The header object (its GUID, its size of 80, one object within, two
    // reserved bytes), then a padding object of 50 bytes.
    std::string out("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    out += std::string("\x50\0\0\0\0\0\0\0", 8) + std::string("\x01\0\0\0", 4) + "\x01\x02";
    out += std::string("\x74\xD4\x06\x18\xDF\xCA\x09\x45\xA4\xBA\x9A\xAB\xCB\x96\xAA\xE8", 16);
    out += std::string("\x32\0\0\0\0\0\0\0", 8) + std::string(26, '\0');
    return out;
}

}  // namespace pairsweep::testing
