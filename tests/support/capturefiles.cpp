// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "capturefiles.h"

#include <cstdint>
#include <vector>

namespace pairsweep::testing {
namespace {

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 2 ASCII, 4 LONG
    std::string value;   // ASCII text without its NUL, or a LONG's 4 bytes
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
            const std::uint32_t count = entry.type == 2 ? static_cast<std::uint32_t>(data.size()) : 1;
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

std::string exifTiff(const CaptureTags& tags, bool bigEndian)
{
    const Writer writer(bigEndian);
    const std::vector<Entry> exif = shotEntries(tags);
    std::string out = bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    writer.u32(out, 8);
    std::vector<Entry> first = cameraEntries(tags);
    // The Exif IFD's place is known once IFD0's size is: IFD0 is laid out
    // with a placeholder first.
    first.push_back({0x8769, 4, writer.u32(0)});
    const std::string sized = writer.ifd(first, 8);
    const std::uint32_t exifAt = 8 + static_cast<std::uint32_t>(sized.size());
    first.back().value = writer.u32(exifAt);
    out += writer.ifd(first, 8);
    out += writer.ifd(exif, exifAt);
    return out;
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

std::string tiffRawWithCapture(const CaptureTags& tags, std::size_t imageBytes, bool bigEndian)
{
    return exifTiff(tags, bigEndian) + std::string(imageBytes, '\x5A');
}

}  // namespace pairsweep::testing
