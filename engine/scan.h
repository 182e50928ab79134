// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The scan: lists every file of a folder, and of its subfolders depth first,
// that a rule names, with the count and total size on the status line.
#pragma once

#include "listedfiles.h"
#include "matching.h"

#include <cstddef>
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
    // A folder that could not be opened or read to its end (its path, system
    // bytes), with the system's reason; the scan goes on without it.
    virtual void folderUnreadable(const std::string& /*path*/, const std::string& /*reason*/) {}
    // A file that a stopped removal had taken from its name (its path, system
    // bytes), found in the removal's private folder beside it: put back under
    // its name (reason empty), or left there, and why.
    virtual void foundAside(const std::string& /*path*/, const std::string& /*reason*/) {}
    // Whether the scan should keep the calling thread free while a folder is
    // slow to read: every folder is then read on another thread, and
    // stillWaiting() is called every kWaitSliceMilliseconds meanwhile.
    virtual bool waitsAlive() const { return false; }
    // The scan is waiting on the file system. A window repaints here; it
    // must not take input, which could start another scan or change the list.
    virtual void stillWaiting() {}
};

// How often stillWaiting() is called while the scan waits on a folder.
inline constexpr int kWaitSliceMilliseconds = 100;

// What a scan did.
struct ScanResult {
    bool completed = true;       // false when keepGoing() stopped it
    std::size_t count = 0;       // files this scan listed
    std::int64_t totalSize = 0;  // their sizes added up, links followed
    // Files of the folders read whose names end in another spelling of
    // ".jpg" (".JPG", ".jpeg", …), which the companion rule never lists.
    std::size_t otherJpegNames = 0;
    // Files that a stopped removal had left aside, put back under their
    // names, and those that could not be (see ScanProgress::foundAside).
    std::size_t putBack = 0;
    std::size_t leftAside = 0;
    // Folders that could not be opened or read to their end (see
    // ScanProgress::folderUnreadable), and the error of the first of them:
    // an errno value, or kFolderReplaced.
    std::size_t unreadableFolders = 0;
    int firstUnreadableError = 0;
    // Subfolders that would have been entered (real folders, not hidden, not
    // links) of folders whose subfolders were not to be searched.
    std::size_t subfoldersNotSearched = 0;
};

// Scans the folder (system bytes, need not end in "/"; empty means "/"),
// appending each listed file to the sink. Every path the scan gives, in the
// files it lists and in its status texts, is the file system's own bytes: only
// a front end turns them into text for the eye. Subfolders are entered by
// path, never through a link, and only while they are the folders their
// parent showed; folders further down are read and matched ahead on worker
// threads, and the request, the sink and the progress are only ever called
// from the calling thread.
ScanResult ScanFolder(const std::string& systemFolder, ScanRequest& request, FileSink& sink, ScanProgress& progress);

}  // namespace pairsweep
