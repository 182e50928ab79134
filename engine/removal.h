// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The removal pass: the one place where the program changes the file system.
// Each listed file goes only from the very folder the scan read, only while
// it is still the file the scan listed and the reason it was listed for still
// holds; then the act (deleting it, or moving it to the trash) is done.
#pragma once

#include "listedfiles.h"
#include "statustext.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace pairsweep {

// What the pass tells of each file, and where it may be stopped.
class RemovalProgress {
public:
    virtual ~RemovalProgress() = default;
    // The file at this position is gone; its entry leaves the list.
    virtual void removed(std::size_t position) = 0;
    // The file at this position stays, for the reason given.
    virtual void stays(std::size_t /*position*/, const std::string& /*reason*/) {}
    // Asked before each file: true stops the pass there.
    virtual bool stopRequested() { return false; }
    virtual void setStatusText(const std::string& text) = 0;
};

// A file about to be acted on: its folder is open and is the one the scan
// read, and the file has just been justified again.
struct JustifiedFile {
    const Folder& folder;
    const ListedFiles::File& file;
};

// Takes one justified file away. Answers nothing when it went, else why it
// stays.
using RemovalAct = std::function<std::optional<std::string>(const JustifiedFile& file)>;

// unlinkat() of the name in its folder: a link goes itself, never its target,
// and a folder is never removed.
std::optional<std::string> unlinkFile(const JustifiedFile& file);

struct RemovalResult {
    std::size_t removed = 0;
    bool stopped = false;  // stopRequested() said so before the last file
};

// Handles the listed files from the last to the first, each once, and writes
// the count of removed files to the status line. kind is what the listed
// files are ("JPEG" or "RAW"). The list itself is left to the caller, which
// takes the removed entries out when the pass has told of them all.
RemovalResult RemoveListedFiles(const ListedFiles& files, RemovalProgress& progress, const RemovalAct& act,
                                const char* kind, Removal removal);

// The pass Clean runs: unlinkFile, "N JPEG file(s) deleted".
RemovalResult DeleteListedFiles(const ListedFiles& files, RemovalProgress& progress);

}  // namespace pairsweep
