// The companion scan: lists every JPEG file whose RAW companion lies beside it.
#pragma once

#include "windowops.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pairsweep {

// Scans one folder, and its subfolders depth first while the window's
// subfolder flag is set, appending each JPEG file that has a companion and
// adding its size to totalSize. The caller resets totalSize and the list; a
// scan started from processEvents() shares both with the one it interrupted.
void ScanFolder(ScanWindow& window, std::int64_t& totalSize, const std::string& folder);

// The subfolders a scan enters from a completed folder path: real folders
// only, in directory order, no hidden ones and no links. The same answer as
// the subfolder enumeration filtered that way, but it only reads the status
// of entries whose type readdir leaves open or gives as a folder.
std::vector<std::string> subfoldersToEnter(const std::string& completedFolder);

}  // namespace pairsweep
