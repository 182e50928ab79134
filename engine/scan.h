// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The scan: lists every file of a folder, and of its subfolders depth first,
// that a rule names, with the count and total size on the status line.
#pragma once

#include "listedfiles.h"
#include "matching.h"

#include <cstdint>
#include <string>

namespace pairsweep {

// What the scan is asked for. A window may change both answers while the
// scan runs; each is asked once per folder, on the scan's thread.
class ScanRequest {
public:
    virtual ~ScanRequest() = default;
    // Asked before a folder's files are listed. Folders read ahead under
    // another rule are matched again.
    virtual MatchRule rule() = 0;
    // Asked after a folder's files are listed: whether to enter its
    // subfolders.
    virtual bool includeSubfolders() = 0;
};

// What the scan tells as it goes, and where it may be stopped.
class ScanProgress {
public:
    virtual ~ScanProgress() = default;
    virtual void setStatusText(const std::string& text) = 0;
    // Called before each subfolder is entered, once its "Scanning ... " text
    // is on show; the window lets the toolkit handle pending input here.
    // False ends the scan at this point: the files listed so far stay
    // listed. It may also throw; every folder the scan holds is let go and
    // every read-ahead thread joined as the exception passes.
    virtual bool keepGoing() = 0;
    // A folder that could not be opened or read to its end, with the
    // system's reason; the scan goes on without it.
    virtual void folderUnreadable(const std::string& /*path*/, const std::string& /*reason*/) {}
};

// Scans the folder (UTF-8, need not end in "/"; empty means "/"), appending
// each listed file to the sink and adding its size to totalSize, which the
// caller resets. Subfolders are entered by path, never through a link, and
// only while they are the folders their parent showed; folders further down
// are read and matched ahead on worker threads, and the request, the sink and
// the progress are only ever called from the calling thread. False when
// keepGoing() stopped it.
bool ScanFolder(const std::string& folder, ScanRequest& request, FileSink& sink, ScanProgress& progress,
                std::int64_t& totalSize);

}  // namespace pairsweep
