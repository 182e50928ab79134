// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// What a pairing rule is: how it lists a folder from one reading of it, names
// the RAW files of a listed file, and checks a listed file again right before
// and after its step. Each rule is one object in a file of its own beside
// this one, with the MatchRule factory that makes it.
#pragma once

#include "capture.h"
#include "doubt.h"
#include "folder.h"
#include "matching.h"
#include "reading.h"

#include <cerrno>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace pairsweep {

// What a rule checks again of the files of one folder, for the run of its
// files: right before each step, by what was read before it, and after the
// file left its name, of the folder as it is then. The file is known by then
// to be the listed one, and what moved to be what was looked at.
class RuleCheck {
public:
    virtual ~RuleCheck() = default;
    // Nothing when the file may take its step; raw is the RAW file (of the
    // headers') that the proof is to look at.
    virtual std::optional<Doubt> beforeStep(std::string_view systemName, const EntryStamp& listed,
                                            const CapturedPair& headers, std::size_t& raw) = 0;
    // Nothing when the reason the file was listed for holds now that it has
    // left its name (left: its status where it went).
    virtual std::optional<Doubt> prove(std::string_view systemName, const struct stat& left,
                                       const CapturedPair& headers, std::size_t raw) = 0;
    // The entry of that name went in this pass.
    virtual void acted(std::string_view /*systemName*/) {}
};

class PairingRule {
public:
    virtual ~PairingRule() = default;
    virtual const char* listedKind() const { return "JPEG"; }
    virtual bool listsJpegFiles() const { return true; }
    virtual bool isSidecar(std::string_view /*systemName*/, const MatchRule& /*rule*/) const { return false; }
    // Lists the files of a folder's reading.
    virtual void list(Listing& listing) const = 0;
    // Whether a folder's names that end in another spelling of ".jpg" are
    // counted, as ones this rule never takes.
    virtual bool countsOtherSpellings() const { return false; }
    // The names of the RAW files that a listed file was listed for.
    virtual std::vector<std::string> rawNamesOf(std::string_view systemName, std::string_view rawEndings,
                                                const MatchRule& rule) const = 0;
    virtual std::unique_ptr<RuleCheck> check(const Folder& folder, const MatchRule& rule) const = 0;
};

// A lookup that failed: only "no such file" is an answer; anything else is a
// doubt, which keeps the file with the system's reason.
inline Doubt failedLookup(int error, const char* absent)
{
    if (error == ENOENT)
        return {absent, 0};
    return {errorText(error), error};
}

}  // namespace pairsweep
