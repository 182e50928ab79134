// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Moving files to the desktop's trash, through GIO: the implementation the
// desktop's own file managers use, so they show and restore what went there.
#pragma once

#include <optional>
#include <string>

namespace pairsweep::cli {

// Moves the file at the path (system bytes) to the trash that serves it: the
// home trash, or the ".Trash-UID" folder at the top of another mount. Answers
// nothing when it went, else GIO's own explanation. A file for which no trash
// can be used stays where it is: it is never deleted instead.
std::optional<std::string> moveToTrash(const std::string& systemPath);

}  // namespace pairsweep::cli
