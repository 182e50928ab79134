// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Writes the fuzz target's seed corpus (tests/fuzz/corpus): one small file
// of each format the header reader knows, written by the tests' own writer,
// and a few damaged on purpose where a reader is most easily led astray.
#include "capturefiles.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using pairsweep::testing::CaptureTags;

const CaptureTags kShot{"2024:05:01 10:00:00", "42", "NIKON CORPORATION", "NIKON D850", "3004567"};
// CRW files hold no fraction of the second nor a serial number where they
// are read.
const CaptureTags kCanonShot{"2003:12:24 18:30:07", "", "Canon", "Canon EOS 300D DIGITAL", ""};

void put32(std::string& bytes, std::size_t at, std::uint32_t value, bool big)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (big ? 24 - 8 * i : 8 * i));
}

void put16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    namespace t = pairsweep::testing;
    const std::string folder = argv[1];
    bool written = true;
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        written = written && out.good();
    };

    write("jpeg", t::jpegWithCapture(kShot));
    write("jpeg-time-only", t::jpegWithCapture({"2023:11:02 08:15:00", "", "", "", ""}));
    write("tiff-le", t::tiffRawWithCapture(kShot, 64));
    write("tiff-be", t::tiffRawWithCapture(kShot, 64, true));
    write("tiff-maker-note", t::tiffRawWithMakerNote(kShot, 5000));
    write("rw2", t::rw2WithCapture(kShot));
    write("orf", t::orfWithCapture(kShot));
    write("crw", t::crwWithCapture(kCanonShot));
    write("raf", t::rafWithCapture(kShot));
    write("cr3", t::cr3WithCapture(kShot, 64));
    write("asf", t::asfHeader());
    write("x3f", std::string("FOVb\x00\x00\x04\x00", 8) + std::string(56, '\x11'));
    write("mrw", std::string("\0MRM\0\0\x10\0", 8) + std::string(56, '\x11'));
    write("text", "not a photo at all\n");

    // A JPEG stream of fill bytes and segments before its Exif segment, and
    // one whose segment lengths are too short.
    std::string jpeg = t::jpegWithCapture(kShot);
    write("jpeg-fill-bytes",
          "\xFF\xD8" + std::string(6, '\xFF') + std::string("\xE0\x00\x04xx\xFF\xD0", 7) + jpeg.substr(2));
    // Fill bytes before every segment, more of them with the segments than
    // the bound of segments.
    std::string filled = "\xFF\xD8";
    for (int i = 0; i < 6; ++i)
        filled += std::string(4, '\xFF') + std::string("\xFF\xE0\x00\x06JFIF", 8);
    write("jpeg-fill-before-every-segment", filled + std::string(4, '\xFF') + jpeg.substr(2));
    // More fill bytes than are passed over.
    write("jpeg-fill-beyond-bound", "\xFF\xD8" + std::string(5000, '\xFF') + jpeg.substr(2));
    // An empty Exif segment, and one whose TIFF structure is no such thing,
    // before the one that says something.
    write("jpeg-empty-exif-first", "\xFF\xD8"
                                       + std::string("\xFF\xE1\x00\x08"
                                                     "Exif\0\0",
                                                     10)
                                       + jpeg.substr(2));
    write("jpeg-exif-without-tiff-first", "\xFF\xD8"
                                              + std::string("\xFF\xE1\x00\x0E"
                                                            "Exif\0\0II*\0\xFF\xFF",
                                                            16)
                                              + jpeg.substr(2));
    // Text fields with bytes after their NUL, and a time in another form.
    CaptureTags junk = kShot;
    junk.make = std::string("NIKON CORPORATION\0\x01junk", 23);
    junk.model = std::string("Z\0\x01", 3);
    write("jpeg-text-after-nul", t::jpegWithCapture(junk));
    CaptureTags dashes = kShot;
    dashes.time = "2024-05-01 10:00:00";
    write("tiff-time-with-dashes", t::tiffRawWithCapture(dashes, 64));
    std::string shortSegment = jpeg;
    shortSegment[4] = 0;
    shortSegment[5] = 1;
    write("jpeg-short-segment", shortSegment);
    // IFD0 with more entries than any camera writes; an Exif IFD that is
    // IFD0 again; a Make whose text lies beyond the file.
    std::string tiff = t::tiffRawWithCapture(kShot, 64);
    std::string damaged = tiff;
    put16(damaged, 8, 0xFFFF);
    write("tiff-ifd-count-huge", damaged);
    damaged = tiff;
    put32(damaged, 8 + 2 + 2 * 12 + 8, 8, false);
    write("tiff-exif-is-ifd0", damaged);
    damaged = tiff;
    put32(damaged, 8 + 2 + 8, 0xFFFFFFF0, false);
    write("tiff-make-beyond", damaged);
    // A RAF whose preview lies beyond the file.
    damaged = t::rafWithCapture(kShot);
    put32(damaged, 84, 0x7FFFFFF0, true);
    write("raf-preview-beyond", damaged);
    // CR3 boxes: one of a 64-bit size beyond any file, one that runs to the
    // end of the file.
    const std::string cr3 = t::cr3WithCapture(kShot, 64);
    damaged = cr3;
    damaged.replace(24, 8, std::string("\0\0\0\1moov\x40\0\0\0\0\0\0\0", 16));
    write("cr3-large-size", damaged);
    damaged = cr3;
    put32(damaged, 24, 0, true);
    write("cr3-size-zero", damaged);
    // A CRW whose table lies beyond its heap, and one whose image
    // properties are the root heap again.
    const std::string crw = t::crwWithCapture(kCanonShot);
    damaged = crw;
    put32(damaged, damaged.size() - 4, 0xFFFFFFF0, false);
    write("crw-table-beyond", damaged);
    damaged = crw;
    const std::size_t rootTable =
        26 + (static_cast<unsigned char>(crw[crw.size() - 4]) | static_cast<unsigned char>(crw[crw.size() - 3]) << 8);
    put32(damaged, rootTable + 2 + 10 + 2, static_cast<std::uint32_t>(crw.size() - 26), false);
    put32(damaged, rootTable + 2 + 10 + 6, 0, false);
    write("crw-properties-are-root", damaged);

    // A CRW whose capture time is held in its table entry itself, and one
    // whose camera object claims to be so held (a heap cannot be).
    damaged = crw;
    const std::size_t stamp = damaged.find(std::string("\x0e\x18\x0c\0\0\0", 6));
    damaged.replace(stamp, 10, std::string("\x0e\x58\x2f\x5c\xe9\x3f\0\0\0\0", 10));
    write("crw-time-in-table", damaged);
    damaged = crw;
    damaged[damaged.find(std::string("\x07\x28", 2)) + 1] = '\x68';
    write("crw-camera-in-table", damaged);
    // A CRW whose image properties lie between its first and last 4 KiB.
    write("crw-properties-between", t::crwWithCapture(kCanonShot, 5000, 5000));

    if (!written) {
        std::fprintf(stderr, "%s: cannot write the corpus\n", folder.c_str());
        return 1;
    }
    return 0;
}
