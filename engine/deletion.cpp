// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "deletion.h"

#include "pathencoding.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace pairsweep {

std::optional<std::string> unlinkEntry(const Folder& folder, const std::string& systemName, const ListedFile& /*file*/)
{
    if (unlinkat(folder.fd(), systemName.c_str(), 0) == 0)
        return std::nullopt;
    return std::strerror(errno);
}

void RemoveListedFiles(CleanWindow& window, const EntryRemoval& remove, const std::string& doneText)
{
    std::size_t removed = 0;
    // The folder of the last entry handled: a run of entries from one folder
    // opens it once.
    std::string openPath;
    Folder folder;
    int openError = 0;
    // From the end, so that removing an entry moves only entries already done.
    for (std::size_t position = window.fileCount(); position-- > 0;) {
        const ListedFile file = window.fileAt(position);
        const std::string path = systemPathOf(file);
        const auto slash = path.rfind('/');
        const std::string folderPath = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        const std::string name = path.substr(folderPath.size());
        if (folderPath.empty() || name.empty()) {
            window.deletionFailed(position, std::strerror(ENOENT));
            continue;
        }
        // A folder that could not be opened is not tried again for the rest
        // of its run: each of its entries stays with the same reason.
        if (folderPath != openPath) {
            Folder opened = Folder::open(folderPath);
            openError = opened.isOpen() ? 0 : errno;
            folder = std::move(opened);
            openPath = folderPath;
        }
        if (!folder.isOpen()) {
            window.deletionFailed(position, std::strerror(openError));
            continue;
        }
        if (folder.identity() != file.folder) {
            window.deletionFailed(position, kFolderChanged);
            continue;
        }
        if (const std::optional<std::string> reason = remove(folder, name, file)) {
            window.deletionFailed(position, *reason);
            continue;
        }
        window.removeFileAt(position);
        ++removed;
    }
    window.setStatusText(std::to_string(removed) + doneText);
}

void DeleteListedFiles(CleanWindow& window)
{
    RemoveListedFiles(window, unlinkEntry, " JPEG file(s) deleted");
}

}  // namespace pairsweep
