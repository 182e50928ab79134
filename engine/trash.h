// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Moving files to the desktop's trash, in the freedesktop.org layout that
// the desktop's file managers show and restore from, by descriptor: the file
// moves from the folder the removal pass holds open, never by a path that
// could lead elsewhere by the time of the move.
#pragma once

#include "removal.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pairsweep {

class TrashAct final : public RemovalAct {
public:
    // The trash of the user the program runs as: the home trash
    // ($XDG_DATA_HOME/Trash, or ~/.local/share/Trash) for files on the mount
    // that trash is on, else the ".Trash/UID" or ".Trash-UID" folder at the
    // top of the file's own mount. The first time a run uses a trash folder,
    // the records that runs of this program left there without their file
    // (a run that died, a medium pulled mid-move) are cleared.
    TrashAct();
    ~TrashAct() override;
    TrashAct(const TrashAct&) = delete;
    TrashAct& operator=(const TrashAct&) = delete;

    Removal removal() const override { return Removal::Trash; }
    // Finds the trash of the folder's mount, and clears it of what dead runs
    // left there, the first time.
    void enter(const Folder& folder) override;
    // Writes the file's record in the trash whole and durable
    // under a name that is free in the trash, then moves the file there,
    // never over another file.
    std::optional<Doubt> withdraw(const JustifiedFile& file, Withdrawn& where) override;
    // The file stays in the trash, with its record.
    std::optional<Doubt> commit(const JustifiedFile& file, const Withdrawn& where) override;
    // Back under its name, and its record gone.
    std::optional<Doubt> putBack(const JustifiedFile& file, const Withdrawn& where) override;

    // The trash folders on another mount than the home trash's that took a
    // file: moving a file there frees no space on that mount.
    std::vector<std::string> stillTakingRoom() const override { return otherMountTrashes_; }

private:
    struct Trash;
    struct Pending;

    Trash* trashFor(const Folder& folder);
    // Opens a trash folder's files/ and info/, the user's own, made where
    // missing: 0, or why not.
    int openFilesAndInfo(Trash& trash, int folder) const;
    Trash* homeTrash();
    Trash* mountTrash(const Folder& folder, std::uint64_t mount);
    std::string recordedPath(const JustifiedFile& file, const Trash& trash);

    uid_t uid_;
    std::string homeTrashPath_;
    // The mount the home trash is on, or would be on once made; 0: unknown.
    std::uint64_t homeTrashMount_ = 0;
    std::unique_ptr<Trash> home_;
    std::map<std::uint64_t, std::unique_ptr<Trash>> mounts_;  // by mount
    // The folder last asked about, and what was found for it.
    FolderIdentity lastFolder_;
    Trash* lastTrash_ = nullptr;
    std::unique_ptr<Pending> pending_;
    std::vector<std::string> otherMountTrashes_;
};

}  // namespace pairsweep
