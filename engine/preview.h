// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// What a listed photo shows of itself before it is opened: the capture time
// its header gives and the small picture a camera embeds in its Exif data,
// read by a parser of our own with every read and loop bounded, since a file
// on a card is hostile input. Slow on a card or a share: never call it on a
// thread that must answer.
#pragma once

#include "descriptor.h"
#include "header.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pairsweep {

// The most of a file that the search for the embedded picture reads: the
// Exif segment lies at the start of a JPEG stream, and is at most 64 KB.
inline constexpr std::size_t kThumbnailSearchLimit = std::size_t{256} * 1024;

// The embedded picture of a JPEG stream (IFD1's JPEGInterchangeFormat in its
// Exif segment): a whole JPEG stream of its own, from its SOI marker, lying
// within the Exif segment. Empty where the stream has none, or where what it
// says of one does not hold.
std::vector<unsigned char> exifThumbnail(HeaderSource& source);

struct PhotoPreview {
    enum class State {
        Read,      // a regular file, opened: what follows holds
        NotAFile,  // a folder, a FIFO, a device: never opened for reading
        Failed,    // could not be looked up, opened or read: error
    };
    State state = State::Failed;
    int error = 0;
    std::int64_t size = 0;
    std::string captureTime;  // "YYYY:MM:DD HH:MM:SS", or empty where it says none
    std::vector<unsigned char> thumbnail;
    Descriptor file;  // the file read, open, for a picture made from the whole photo
};

// Reads the photo at this path (system bytes; a link is followed): only a
// regular file is opened, never waiting on a FIFO that took its name.
PhotoPreview readPhotoPreview(const std::string& path);

}  // namespace pairsweep
