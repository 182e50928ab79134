// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The scan for camera folders: JPEG names in any case, several RAW types, and
// the reverse listing of RAW files whose JPEG is gone. Names are compared as
// each folder lists them, so the answer does not depend on whether the file
// system tells case apart.
#pragma once

#include "windowops.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pairsweep {

struct CameraRules {
    std::vector<std::string> rawExtensions;  // UTF-8, without the dot
    // JPEG names end in ".jpg" or ".jpeg" in any case, and RAW extensions
    // match in any case (ASCII letters), instead of both exactly.
    bool ignoreCase = false;
    // List RAW files without a JPEG file beside them instead of JPEG files
    // with a RAW file beside them.
    bool orphans = false;
};

// The part of a JPEG name before ".jpg" (or, ignoring case, before ".jpg" or
// ".jpeg" in any case); nothing when the name is no JPEG name under that rule.
std::optional<std::string_view> jpegStem(std::string_view name, bool ignoreCase);

// The part of a RAW name before "." and one of the extensions; nothing when
// the name ends in none of them.
std::optional<std::string_view> rawStem(std::string_view name, const std::vector<std::string>& extensions,
                                        bool ignoreCase);

// Scans one folder, and its subfolders depth first while the window's
// subfolder flag is set, under the rules. Lists, in directory order:
// - normally, each JPEG file beside which a RAW file of the same stem lies;
// - with rules.orphans, each RAW file beside which no JPEG file of the same
//   stem lies, but only in folders that hold at least one JPEG file. Here a
//   JPEG name is one ending in ".jpg" or ".jpeg" in any case, whatever
//   rules.ignoreCase says, so that no spelling of a JPEG file can make its
//   RAW file look orphaned.
// Only regular files, or links to them, count as JPEG and RAW files. Each
// listed file's size is added to totalSize. Folders are read once, entered
// relative to their parent and never through a link; hidden folders are not
// entered, and nothing whose path the system would refuse is listed.
void ScanCameraFolder(ScanWindow& window, std::int64_t& totalSize, const std::string& folder, const CameraRules& rules);

}  // namespace pairsweep
