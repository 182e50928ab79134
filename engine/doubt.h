// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Why a listed file stays: the reason each front end shows beside it, and
// the texts the removal gives besides the system's own.
#pragma once

#include <string>

namespace pairsweep {

struct Doubt {
    std::string reason;
    // The system's error behind the reason; 0 where the file system gave a
    // plain answer (the file is not the one listed, its RAW file is absent).
    int error = 0;
};

inline constexpr const char* kChangedSinceScan = "changed since the scan";
inline constexpr const char* kRawFileGone = "its RAW file is gone";
inline constexpr const char* kJpegFileBeside = "a JPEG file is now beside it";
inline constexpr const char* kNoJpegFileLeft = "its folder holds no JPEG file any more";
inline constexpr const char* kFolderChanged = "folder changed since the scan";
inline constexpr const char* kRawFileAnotherPhoto = "its RAW file is another photo";
inline constexpr const char* kRawFileUnproven = "its RAW file is not shown to be the same photo";
inline constexpr const char* kRawFileChanged = "its RAW file changed while it was checked";
inline constexpr const char* kRawFileStays = "its RAW file stays";
inline constexpr const char* kRawFileNoFile = "its RAW file is empty or no file";
inline constexpr const char* kRawFileSaysNothing = "its RAW file says nothing of its shot";
inline constexpr const char* kAnotherPass = "another Pairsweep pass is working here";
inline constexpr const char* kAnotherProgram = "another program holds this folder";

}  // namespace pairsweep
