// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The capture data a photo carries in its header (when it was shot, and by
// which camera), read from an open file, and whether a JPEG file and a RAW
// file hold the same shot by it.
#pragma once

#include "folder.h"
#include "header.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pairsweep {

// How many of a file's first bytes its content digest covers: a photo's
// header and the start of its thumbnail, which the header read has in
// memory already.
inline constexpr std::size_t kContentBytes = 4096;

// What a file's first bytes are: where a mount keeps no numbers, what tells
// two files of one name, size and modification time apart.
struct ContentDigest {
    std::uint64_t value = 0;
    std::uint32_t length = 0;  // bytes it covers
    bool operator==(const ContentDigest&) const = default;
};

// The digest of the named regular file of the open folder, a link not
// followed: what arrived where a move took a file. The file is let go
// before the answer: a share may refuse to move a file held open.
bool contentOfEntry(int folderFd, const std::string& name, ContentDigest& digest, int& error);

// What reading a file's header gave. Only "no data" of a file that was read
// says that a file carries no capture data; every other failure is a doubt.
struct CapturedFile {
    enum class State {
        Unread,    // not read: nothing it could say would change the outcome
        Read,      // a regular file, opened and read: see outcome
        Absent,    // no entry of that name
        NotAFile,  // something else has the name: a folder, a FIFO, a device
        Failed,    // the entry could not be looked up, opened or read: error
        Changed,   // a JPEG file that is no longer the one listed
    };
    enum class Outcome {
        Data,       // a photo format that was read: capture holds what it says
        Unread,     // a photo format whose capture data is not read here
        NotAPhoto,  // empty, cut short or broken beyond reading, or no photo at all
    };
    State state = State::Unread;
    Outcome outcome = Outcome::NotAPhoto;
    int error = 0;
    Capture capture;
    EntryStamp stamp;       // of the very file read, its links followed
    ContentDigest content;  // of a JPEG file's first bytes, as read with its header

    bool read() const { return state == State::Read; }
    // Whether it tells anything of its shot.
    bool saysSomething() const { return state == State::Read && outcome == Outcome::Data && capture != Capture{}; }
};

// Reads the header of the named entry of an open folder, a link followed:
// only a regular file is opened, never a device that may act on being
// opened, and never waiting on a FIFO that took the name meanwhile.
CapturedFile captureEntry(int folderFd, const std::string& name, FileKind kind);

// Reads the header of a JPEG file listed with this stamp, in a folder on a
// mount that keeps this: a link is read through, anything else is opened
// without following one, and a file that is no longer the one listed (see
// sameFile()) is Changed, not read.
CapturedFile captureListedJpeg(int folderFd, const std::string& name, const EntryStamp& listed, const Keeping& keeping);

// The JPEG file's and its RAW files', read before the file's step.
struct CapturedPair {
    CapturedFile jpeg;
    std::vector<std::pair<std::string, CapturedFile>> raws;  // by name
};

enum class SameShot {
    Proven,     // both were shot at the same moment, by the same camera where both say
    Unknown,    // one of them, or both, do not say when they were shot
    Different,  // what both say disagrees: another photo
};

SameShot sameShot(const Capture& jpeg, const Capture& raw);

}  // namespace pairsweep
