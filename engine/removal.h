// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The removal pass: the one place where the program changes the file system.
// Each listed file goes only from the very folder the scan read, only while
// it is still the file the scan listed and the reason it was listed for holds
// at that moment; then, with nothing between, the act (deleting it, or moving
// it to the trash) is done.
#pragma once

#include "listedfiles.h"
#include "statustext.h"

#include <cstddef>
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
    // The medium that holds the file at this position has gone (a card
    // pulled, a share dropped): the pass ends here, and this file and every
    // one after it stay as they were.
    virtual void mediumGone(std::size_t /*position*/, const std::string& /*reason*/) {}
    // Asked before each file: true stops the pass there.
    virtual bool stopRequested() { return false; }
    virtual void setStatusText(const std::string& text) = 0;
};

// A file about to be acted on: its folder is open and is the one the scan
// read.
struct JustifiedFile {
    const Folder& folder;
    const ListedFiles::File& file;
};

// Takes one file away. The pass calls prepare() before the file's checks,
// then, if they pass, act() right after the last of them; if they fail,
// withdraw() undoes what prepare() did.
class RemovalAct {
public:
    virtual ~RemovalAct() = default;
    // Whatever the act needs that takes time, done before the checks so that
    // nothing stands between the last check and the act. Nothing when ready,
    // else why the file stays.
    virtual std::optional<Doubt> prepare(const JustifiedFile& /*file*/) { return std::nullopt; }
    // Nothing when the file went, else why it stays. Its first system call
    // is the act itself.
    virtual std::optional<Doubt> act(const JustifiedFile& file) = 0;
    virtual void withdraw(const JustifiedFile& /*file*/) {}
};

// unlinkat() of the name in its folder: a link goes itself, never its target,
// and a folder is never removed.
class UnlinkAct final : public RemovalAct {
public:
    std::optional<Doubt> act(const JustifiedFile& file) override;
};

struct RemovalResult {
    std::size_t removed = 0;   // sidecar files included
    std::size_t sidecars = 0;  // of those, orphans' sidecar files
    bool stopped = false;      // stopRequested() said so before the last file
    // The medium gave way: the system's error, and the folder (its path as
    // scanned) in which it did; 0 when it held.
    int mediumError = 0;
    std::string mediumFolder;
};

// Handles the listed files from the last to the first, each once, and writes
// the count of removed files to the status line. kind is what the listed
// files are ("JPEG" or "RAW"). The list itself is left to the caller, which
// takes the removed entries out when the pass has told of them all.
RemovalResult RemoveListedFiles(const ListedFiles& files, RemovalProgress& progress, RemovalAct& act, const char* kind,
                                Removal removal);

// The pass Clean runs: unlinkat, "N JPEG file(s) deleted".
RemovalResult DeleteListedFiles(const ListedFiles& files, RemovalProgress& progress);

// Whether a failure with this error, met in this folder, means that the
// medium itself is gone rather than one file.
bool mediumIsGone(int error, const Folder& folder);

}  // namespace pairsweep
