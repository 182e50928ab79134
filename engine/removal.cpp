// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "removal.h"

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace pairsweep {

std::optional<std::string> unlinkFile(const JustifiedFile& justified)
{
    const std::string name(justified.file.systemName);
    if (unlinkat(justified.folder.fd(), name.c_str(), 0) == 0)
        return std::nullopt;
    return errorText(errno);
}

RemovalResult RemoveListedFiles(const ListedFiles& files, RemovalProgress& progress, const RemovalAct& act,
                                const char* kind, Removal removal)
{
    RemovalResult result;
    // The folder of the run of entries being handled: files of one folder sit
    // together, so each folder is opened and checked once per run.
    std::size_t openIndex = static_cast<std::size_t>(-1);
    Folder folder;
    int openError = 0;
    std::unique_ptr<Recheck> recheck;
    // From the end, so that removing an entry moves only entries already done.
    for (std::size_t position = files.size(); position-- > 0;) {
        if (progress.stopRequested()) {
            result.stopped = true;
            break;
        }
        const ListedFiles::File file = files.at(position);
        if (files.folderIndexAt(position) != openIndex) {
            recheck.reset();
            folder = Folder::open(file.folder.systemPath);
            openError = folder.isOpen() ? 0 : errno;
            openIndex = files.folderIndexAt(position);
            if (folder.isOpen())
                recheck = std::make_unique<Recheck>(folder, *file.folder.rule);
        }
        // A folder that could not be opened is not tried again for the rest
        // of its run: each of its entries stays with the same reason.
        if (!folder.isOpen()) {
            progress.stays(position, errorText(openError));
            continue;
        }
        if (folder.identity() != file.folder.identity) {
            progress.stays(position, kFolderChanged);
            continue;
        }
        if (std::optional<std::string> reason = recheck->justify(file.systemName, file.stamp)) {
            progress.stays(position, *reason);
            continue;
        }
        if (std::optional<std::string> reason = act({folder, file})) {
            progress.stays(position, *reason);
            continue;
        }
        progress.removed(position);
        ++result.removed;
    }
    progress.setStatusText(removedText(kind, result.removed, removal));
    return result;
}

RemovalResult DeleteListedFiles(const ListedFiles& files, RemovalProgress& progress)
{
    return RemoveListedFiles(files, progress, unlinkFile, "JPEG", Removal::Delete);
}

}  // namespace pairsweep
