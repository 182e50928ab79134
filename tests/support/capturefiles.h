// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Photo files as cameras write their headers, with chosen capture data: a
// JPEG file with an Exif segment, and a RAW file in the TIFF layout that
// NEF, CR2, ARW, DNG and others share.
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

// A CR3 file: ISO base media boxes, with Canon's metadata boxes holding the
// tags, then the image data.
std::string cr3WithCapture(const CaptureTags& tags, std::size_t imageBytes = 200000);

// The TIFF structure followed by image bytes, as a camera's RAW file.
std::string tiffRawWithCapture(const CaptureTags& tags, std::size_t imageBytes = 8192, bool bigEndian = false);

}  // namespace pairsweep::testing
