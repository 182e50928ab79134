// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Photo files as cameras write their headers, with chosen capture data: a
// JPEG file with an Exif segment, RAW files in the TIFF layout that NEF,
// CR2, ARW, DNG and others share, ORF, RW2, RAF, CR3 and CRW.
#pragma once

#include <cstddef>
#include <string>

namespace pairsweep::testing {

struct CaptureTags {
    std::string time;  // DateTimeOriginal, "YYYY:MM:DD HH:MM:SS"
    std::string subSeconds;
    std::string make;
    std::string model;
    std::string serial;
};

// The TIFF structure that carries the tags: IFD0 with Make and Model and a
// pointer to the Exif IFD with the rest; tags left empty are left out.
std::string exifTiff(const CaptureTags& tags, bool bigEndian = false);

// Start of image, the Exif segment, a few bytes of image data, end of image.
std::string jpegWithCapture(const CaptureTags& tags);

// How a JPEG file's embedded picture is laid out in its Exif segment, and
// the ways a hostile file may lie about it.
struct ThumbnailLayout {
    bool bigEndian = false;
    std::string time;               // DateTimeOriginal, or none
    long long offsetShift = 0;      // added to the picture's recorded offset
    long long recordedLength = -1;  // the length recorded, where not the picture's own
    bool nextIfdIsIfd0 = false;     // IFD0 names itself as the next IFD
    unsigned entriesRecorded = 3;   // IFD1's entry count as recorded
};

// The JPEG stream with an Exif segment put right after its SOI marker, whose
// IFD1 holds the picture (itself a JPEG stream) as a camera embeds one.
std::string withExifThumbnail(const std::string& jpeg, const std::string& picture, const ThumbnailLayout& layout = {});

// A CR3 file: ISO base media boxes, with Canon's metadata boxes holding the
// tags, then the image data.
std::string cr3WithCapture(const CaptureTags& tags, std::size_t imageBytes = 200000);

// The TIFF structure followed by image bytes, as a camera's RAW file.
std::string tiffRawWithCapture(const CaptureTags& tags, std::size_t imageBytes = 8192, bool bigEndian = false);

// A TIFF RAW file whose Exif IFD holds a maker note of that size, laid out
// between the time and the serial number, as cameras lay out theirs.
std::string tiffRawWithMakerNote(const CaptureTags& tags, std::size_t makerNoteBytes);

// Panasonic's RW2 ("IIU\0"): Make and Model in IFD0 beside its own tags.
std::string rw2WithCapture(const CaptureTags& tags);

// Olympus's ORF ("IIRO"): TIFF under a magic number of its own.
std::string orfWithCapture(const CaptureTags& tags);

// Canon's CRW (CIFF): Make and Model in the camera object of the image
// properties, the capture time as seconds since 1970 in the image
// properties. It holds no fraction of the second nor a serial number here.
// The root heap holds imageBytes of image data, then the image properties,
// then previewBytes of a JPEG preview, then its table at the end.
std::string crwWithCapture(const CaptureTags& tags, std::size_t imageBytes = 8192, std::size_t previewBytes = 0);

// A Fujifilm RAF file: its header gives where its JPEG preview, which holds
// the capture data, lies.
std::string rafWithCapture(const CaptureTags& tags);

// The 80-byte header of an ASF (Windows Media) video, as a video copied
// under a RAW file's name starts.
std::string asfHeader();

}  // namespace pairsweep::testing
