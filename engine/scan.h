// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The companion scan: lists every JPEG file whose RAW companion lies beside it.
#pragma once

#include "windowops.h"

#include <cstdint>
#include <string>

namespace pairsweep {

// Scans one folder, and its subfolders depth first while the window's
// subfolder flag is set, appending each JPEG file that has a companion and
// adding its size to totalSize. The caller resets totalSize and the list; a
// scan started from processEvents() shares both with the one it interrupted.
//
// Subfolders are opened relative to the folder that holds them and never
// through a link, and each listed file carries the identity of the folder it
// was read from. Folders further down are read ahead on worker threads; the
// window is only ever called from the calling thread.
void ScanFolder(ScanWindow& window, std::int64_t& totalSize, const std::string& folder);

}  // namespace pairsweep
