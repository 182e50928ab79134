// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Moving files to the desktop's trash, through GIO: the implementation the
// desktop's own file managers use, so they show and restore what went there.
#pragma once

#include "removal.h"

#include <optional>
#include <string>

namespace pairsweep::cli {

// Moves a justified file to the trash that serves it: the home trash, or the
// ".Trash-UID" folder at the top of another mount. GIO works on paths, so the
// path must still lead to the entry the folder's descriptor shows; a folder
// that took the file's place is never moved. Each move is checked: a file
// whose trash record is missing or incomplete, which no file manager could
// restore, is moved back to where it was and its record removed. Answers
// nothing when the file went, else why it stays (or, should it not come back,
// where it is). A file for which no trash can be used stays where it is: it is
// never deleted instead.
std::optional<std::string> moveToTrash(const JustifiedFile& file);

}  // namespace pairsweep::cli
