// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "removal.h"

#include "captureahead.h"

#include <cerrno>
#include <memory>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace pairsweep {

std::optional<Doubt> UnlinkAct::act(const JustifiedFile& justified)
{
    const std::string name(justified.file.systemName);
    if (unlinkat(justified.folder.fd(), name.c_str(), 0) == 0)
        return std::nullopt;
    return Doubt{errorText(errno), errno};
}

bool mediumIsGone(int error, const Folder& folder)
{
    // A FUSE card whose driver ended (the call in hand aborted, the next
    // ones refused), a device unplugged.
    if (error == ENOTCONN || error == ECONNABORTED || error == ENODEV)
        return true;
    if (error != EIO)
        return false;
    // An I/O error may be one bad file; the folder itself failing too is the
    // medium.
    if (!folder.isOpen())
        return true;
    struct stat status {};
    struct statfs system {};
    return fstat(folder.fd(), &status) != 0 || fstatfs(folder.fd(), &system) != 0;
}

RemovalResult RemoveListedFiles(const ListedFiles& files, RemovalProgress& progress, RemovalAct& act, const char* kind,
                                Removal removal)
{
    RemovalResult result;
    // The folder of the run of entries being handled: files of one folder sit
    // together, so each folder is opened, checked and read once per run.
    std::size_t openIndex = static_cast<std::size_t>(-1);
    Folder folder;
    int openError = 0;
    std::unique_ptr<Recheck> recheck;
    // The headers of the JPEG files about to be met are read ahead, on a
    // thread of their own, as far ahead as this.
    constexpr std::size_t kReadAhead = 64;
    CaptureAhead ahead(kReadAhead);
    std::size_t queued = files.size();  // every position from here on is queued
    // From the end, so that removing an entry moves only entries already done.
    for (std::size_t position = files.size(); position-- > 0;) {
        if (progress.stopRequested()) {
            result.stopped = true;
            break;
        }
        // Topped up in batches, once half the files read ahead are met.
        if (queued > 0 && queued + kReadAhead / 2 > position + 1) {
            for (; queued > 0 && queued + kReadAhead > position + 1 && ahead.hasRoom();) {
                const ListedFiles::File next = files.at(--queued);
                // Links and entries of other types are read by the pass itself.
                if (next.folder.rule->kind != MatchRule::Kind::Orphans && next.stamp.type == S_IFREG)
                    ahead.add({queued, &next.folder, next.systemName, next.stamp});
            }
            ahead.begin();
        }
        const std::optional<CapturedPair> read = ahead.take(position);
        const ListedFiles::File file = files.at(position);
        if (files.folderIndexAt(position) != openIndex) {
            recheck.reset();
            folder = Folder::open(file.folder.systemPath);
            openError = folder.isOpen() ? 0 : errno;
            openIndex = files.folderIndexAt(position);
            if (folder.isOpen() && folder.identity() == file.folder.identity)
                recheck = std::make_unique<Recheck>(folder, *file.folder.rule);
        }
        const auto stays = [&](const Doubt& doubt) {
            if (doubt.error == 0 || !mediumIsGone(doubt.error, folder)) {
                progress.stays(position, doubt.reason);
                return true;
            }
            result.mediumError = doubt.error;
            result.mediumFolder = file.folder.systemPath;
            progress.mediumGone(position, doubt.reason);
            return false;
        };
        // A folder that could not be opened is not tried again for the rest
        // of its run: each of its entries stays with the same reason.
        if (!folder.isOpen()) {
            if (stays({errorText(openError), openError}))
                continue;
            break;
        }
        if (!recheck) {
            progress.stays(position, kFolderChanged);
            continue;
        }
        const JustifiedFile justified{folder, file};
        std::optional<Doubt> doubt = act.prepare(justified);
        if (!doubt) {
            doubt = recheck->justify(file.systemName, file.stamp, read ? &*read : nullptr);
            if (doubt)
                act.withdraw(justified);
            else
                doubt = act.act(justified);
        }
        if (doubt) {
            if (stays(*doubt))
                continue;
            break;
        }
        recheck->acted(file.systemName);
        progress.removed(position);
        ++result.removed;
        if (file.folder.rule->kind == MatchRule::Kind::Orphans && isSidecarName(file.systemName, *file.folder.rule))
            ++result.sidecars;
    }
    progress.setStatusText(removedText(kind, result.removed - result.sidecars, removal, result.sidecars));
    return result;
}

RemovalResult DeleteListedFiles(const ListedFiles& files, RemovalProgress& progress)
{
    UnlinkAct unlink;
    return RemoveListedFiles(files, progress, unlink, "JPEG", Removal::Delete);
}

}  // namespace pairsweep
