// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The removal pass: where the program removes what a scan listed. Each
// listed file goes only from the very folder the scan read, held by this
// pass alone, only as the file the scan listed, and only when the reason it
// was listed for holds once it has left its name.
#pragma once

#include "listedfiles.h"
#include "putback.h"
#include "statustext.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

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

// Where a file is while its step runs: taken from its name, not yet gone.
struct Withdrawn {
    int folder = -1;   // the folder it is in now
    std::string name;  // its name there
    // Its status there, read after the move: what the step proves.
    struct stat status {};
};

// Takes one file away in a step that another program's change cannot turn
// into a lost photo: withdraw() takes the listed name out of reach in one
// call, to a place the file can come back from; the pass then proves that
// what left is the listed file and that the reason it was listed for holds
// after that moment; then commit() makes it final, or putBack() returns it.
// A change made before the withdrawal is seen by the proof, and one made
// after it changes a world in which the file was already gone.
class RemovalAct {
public:
    virtual ~RemovalAct() = default;
    // Whether the files go for good or to the trash, for every text about
    // them.
    virtual Removal removal() const = 0;
    // Moves the file away in one move that never replaces another file
    // (see moves.h), whatever takes time (a record) done before it, and
    // reads the status of what arrived. Nothing when it moved; else why the
    // file stays, and it is still at its name.
    virtual std::optional<Doubt> withdraw(const JustifiedFile& file, Withdrawn& where) = 0;
    // The reason held: the file goes for good. Nothing when it went; else
    // why not, and where it is.
    virtual std::optional<Doubt> commit(const JustifiedFile& file, const Withdrawn& where) = 0;
    // The reason did not hold: the file goes back under its name, never over
    // another file. Nothing when it is back; else where it is now.
    virtual std::optional<Doubt> putBack(const JustifiedFile& file, const Withdrawn& where) = 0;
    // The pass begins with a folder, which it holds: whatever the act sets
    // up for the folder or its mount comes here, before any file's step.
    virtual void enter(const Folder& /*folder*/) {}
    // The pass is done with the folder.
    virtual void leave(const Folder& /*folder*/) {}
    // The pass is over: whatever the act set up goes.
    virtual void finish() {}
    // Where files went that still take up room on their disk or card there
    // (a trash on another mount than the home trash's); none when they went
    // for good.
    virtual std::vector<std::string> stillTakingRoom() const { return {}; }
};

// Deletes: the file is withdrawn into a private folder beside it, made for
// the pass (kAsidePrefix and a random part, held while the pass lives; a
// scan never enters it, and puts back what a stopped pass left there, see
// putback.h), and unlinked from there. The pass takes that folder along from folder to
// folder while it is empty, and removes it when it is over. A listed link
// goes itself, never its target, and a listed folder is never removed.
class DeleteAct final : public RemovalAct {
public:
    DeleteAct();
    ~DeleteAct() override;
    DeleteAct(const DeleteAct&) = delete;
    DeleteAct& operator=(const DeleteAct&) = delete;

    Removal removal() const override { return Removal::Delete; }
    std::optional<Doubt> withdraw(const JustifiedFile& file, Withdrawn& where) override;
    std::optional<Doubt> commit(const JustifiedFile& file, const Withdrawn& where) override;
    std::optional<Doubt> putBack(const JustifiedFile& file, const Withdrawn& where) override;
    void leave(const Folder& folder) override;
    void finish() override;

private:
    struct Aside;
    // Takes the private folder into this one, or makes a new one here.
    void bringAside(const Folder& folder);
    std::unique_ptr<Aside> aside_;
};

struct RemovalResult {
    std::size_t removed = 0;   // sidecar files included
    std::size_t sidecars = 0;  // of those, orphans' sidecar files
    bool stopped = false;      // stopRequested() said so before the last file
    // The medium gave way: the system's error, and the folder (its path as
    // scanned) in which it did; 0 when it held.
    int mediumError = 0;
    std::string mediumFolder;
    // Files that went back under their names in their step, with their status
    // now: the move there and back changed the time of their last status
    // change, and a later pass knows them as listed by this status.
    std::vector<std::pair<std::size_t, EntryStamp>> cameBack;
};

// Handles the listed files from the last to the first, each once, and writes
// the count of removed files to the status line, in the words of what the
// files are and what the act does with them. The list itself is left to the
// caller, which takes the removed entries out when the pass has told of them
// all.
RemovalResult RemoveListedFiles(const ListedFiles& files, RemovalProgress& progress, RemovalAct& act);

// The pass Clean runs: deleting, "N JPEG file(s) deleted".
RemovalResult DeleteListedFiles(const ListedFiles& files, RemovalProgress& progress);

}  // namespace pairsweep
