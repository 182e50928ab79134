// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// How the window shows a path it holds as bytes.
#pragma once

#include <QString>

#include <string_view>

// The bytes (the file system's, or a text of the engine's naming them) in the
// locale's encoding decoded, each byte that cannot be shown as U+FFFD, and
// every control character and line or paragraph separator shown as a visible
// symbol, so that one path always reads as one line: a C0 control as its
// Control Pictures symbol ("\n" as U+240A, tab as U+2409), DEL as U+2421, and
// the others (C1 controls, U+2028, U+2029), which have no picture of their
// own, as U+2426. Only for display: whoever acts on a path keeps its bytes.
QString shownPath(std::string_view bytes);
