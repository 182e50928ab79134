// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Every sentence the status line shows, built in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pairsweep {

// "Scanning " and a folder's completed path.
std::string scanningText(const std::string& completedPath);
// "Scanning ", a subfolder's path without its final "/", and " ... ".
std::string enteringText(const std::string& path);
// "12 JPEG file(s) found. Total file size: 57.31 MB"; with sidecar files
// listed, "3 RAW file(s) and 2 sidecar file(s) found. Total file size: …"
std::string foundText(const char* kind, std::size_t count, std::int64_t totalSize, std::size_t sidecars = 0);

// Where the RAW extension cannot be what was meant (typed with its dot or as
// "*.NEF", holding a "/", or with blanks at either end), the sentence that
// follows a scan which found nothing: the name looked for and how the
// extension is taken, as in 'The RAW file looked for beside "NAME.jpg" was
// "NAME..NEF": the extension is taken without its dot, exactly as typed; try
// NEF'. Empty for an extension that may well be meant.
std::string unlikelyExtensionText(const std::string& extension);

// Follows a scan's count and total where files were passed over for the case
// of their names' ending, with when that is and what the front end offers to
// take them: "3 file name(s) end in .JPG, .jpeg or the like: only .jpg in
// lower case is taken WHEN; REMEDY".
std::string otherJpegNamesText(std::size_t names, const std::string& when, const std::string& remedy);

enum class Removal { Delete, Trash };
// "12 JPEG file(s) deleted", "3 RAW file(s) moved to the trash", "3 RAW
// file(s) and 2 sidecar file(s) moved to the trash"
std::string removedText(const char* kind, std::size_t count, Removal removal, std::size_t sidecars = 0);
// The confirmation's question: "Are you sure you want to delete the listed
// JPEG files?", a blank line, and what follows from the answer.
std::string removalQuestion(const char* kind, Removal removal);

}  // namespace pairsweep
