// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The deletion pass: the one place where the program changes the file system.
#pragma once

#include "folder.h"
#include "windowops.h"

#include <functional>
#include <optional>
#include <string>

namespace pairsweep {

// Why an entry stays when its folder is no longer the one the scan read.
inline constexpr const char* kFolderChanged = "folder changed since the scan";

// Takes one listed entry out of its folder. The folder is open and is the one
// the scan read; systemName is the entry's name in it. Answers nothing when
// the entry is gone, else why it stays.
using EntryRemoval = std::function<std::optional<std::string>(const Folder& folder, const std::string& systemName,
                                                              const ListedFile& file)>;

// unlinkat() of the name in the folder: a link goes itself, never its target,
// and a folder is never removed.
std::optional<std::string> unlinkEntry(const Folder& folder, const std::string& systemName, const ListedFile& file);

// Removes every listed file from the last entry to the first, but only from
// the folder it was listed from: an entry whose folder was replaced since the
// scan (by a link or by another folder) stays, like any other failure. The
// entries of the files removed leave the list, and the status line reads the
// count followed by doneText.
void RemoveListedFiles(CleanWindow& window, const EntryRemoval& remove, const std::string& doneText);

// The pass Clean runs: unlinkEntry, "N JPEG file(s) deleted".
void DeleteListedFiles(CleanWindow& window);

}  // namespace pairsweep
