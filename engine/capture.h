// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The capture data a photo carries in its header (when it was shot, and by
// which camera), read from an open file, and whether a JPEG file and a RAW
// file hold the same shot by it.
#pragma once

#include "folder.h"

#include <cstdint>
#include <string>

namespace pairsweep {

struct Capture {
    std::string time;        // DateTimeOriginal, "YYYY:MM:DD HH:MM:SS"
    std::string subSeconds;  // SubSecTimeOriginal
    std::string make;
    std::string model;
    std::string serial;  // the body's serial number
    bool operator==(const Capture&) const = default;
};

enum class FileKind { Jpeg, Raw };

struct HeaderRead;

// The capture data in the header of an open regular file of that size, read
// through the descriptor (pread) by the header reader: what it says, or
// that it is not a photo, a format not read, or a file that could not be
// read. Reads the header only, never the whole file.
HeaderRead captureOf(int fd, std::int64_t size, FileKind kind);

// What a file's header says of its shot, and the status of the very file
// that was read: the data belongs to a file found later only if that file
// shows the same status.
struct CapturedFile {
    bool read = false;
    Capture capture;
    EntryStamp stamp;
};

// The named entry of an open folder, read through a link; only a regular
// file is opened, never a device that may act on being opened, and never
// waiting on a FIFO that took the name meanwhile.
CapturedFile captureEntry(int folderFd, const std::string& name, FileKind kind);

// A JPEG file listed as a plain file, opened without following a link, so
// that the status of the file opened is the entry's own. Read only while it
// shows the listed status; status is the entry's status, when it could be
// read, and error the reason it could not be opened (0 when it was).
CapturedFile captureListedJpeg(int folderFd, const std::string& name, const EntryStamp& listed, struct stat& status,
                               int& error);

// The JPEG file's and its RAW file's, read ahead of the checks.
struct CapturedPair {
    CapturedFile jpeg;
    CapturedFile raw;
};

enum class SameShot {
    Proven,     // both were shot at the same moment, by the same camera where both say
    Unknown,    // one of them, or both, do not say when they were shot
    Different,  // what both say disagrees: another photo
};

SameShot sameShot(const Capture& jpeg, const Capture& raw);

}  // namespace pairsweep
