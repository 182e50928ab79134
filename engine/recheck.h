// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The proof of a removal's step: a listed folder, opened again to remove
// entries from it, asks its rule again for each entry, of the folder as it
// is then, right before the entry leaves its name and right after.
#pragma once

#include "capture.h"
#include "doubt.h"
#include "folder.h"
#include "identity.h"
#include "matching.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace pairsweep {

class RuleCheck;

class Recheck {
public:
    // Makes whatever reading of the folder the rule needs (the JPEG names
    // beside orphans; the names, where a companion may be another spelling
    // of the file's own name), before any entry of the folder's run is
    // withdrawn.
    Recheck(const Folder& folder, const MatchRule& rule);
    Recheck(const Recheck&) = delete;
    Recheck& operator=(const Recheck&) = delete;
    ~Recheck();

    // Before the entry's step: whether it is still the file listed, with its
    // whole status, and what the headers, read before it, say. The first RAW
    // file that leaves no doubt is the one the step proves.
    std::optional<Doubt> beforeStep(std::string_view systemName, const EntryStamp& listed, const CapturedPair& headers,
                                    std::size_t& raw);
    // After the entry left its name: nothing when what left (its status read
    // where it went, the movedName of the movedFolder) is the file the scan
    // listed, and the reason it was listed for holds now; else why it must
    // come back. Where the mount keeps no numbers, what left must also
    // begin with the very bytes read with its header.
    std::optional<Doubt> prove(std::string_view systemName, const EntryStamp& listed, const struct stat& left,
                               const CapturedPair& headers, std::size_t raw, int movedFolder,
                               const std::string& movedName);
    // The entry of that name went in this pass: its sidecar files may follow.
    void acted(std::string_view systemName);

private:
    std::optional<Doubt> pinned(std::string_view systemName, const EntryStamp& listed, const CapturedPair& headers);

    const Folder& folder_;
    std::unique_ptr<RuleCheck> check_;
    EntryPin pin_;
};

}  // namespace pairsweep
