// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The command line of pairsweep-cli: what the user asked for, parsed and
// checked before anything touches the file system.
#pragma once

#include "matching.h"
#include "statustext.h"

#include <string>
#include <variant>
#include <vector>

namespace pairsweep::cli {

enum class Action {
    List,    // only list
    Delete,  // list, confirm, delete
    Trash,   // list, confirm, move to the desktop's trash
};

struct Options {
    std::string folder;                          // system bytes, as given; never empty
    std::vector<std::string> extensions{"NEF"};  // system bytes, as given
    bool ignoreCase = false;
    bool orphans = false;
    bool strictPairs = false;
    bool subfolders = false;
    bool verbose = false;
    bool nullTerminated = false;
    Action action = Action::List;
    bool assumeYes = false;

    // The original scan serves exactly one extension compared through the
    // file system; everything else is matched from each folder's listing.
    MatchRule rule() const;
    // How the listed files go, where the action removes them.
    Removal removal() const { return action == Action::Trash ? Removal::Trash : Removal::Delete; }
};

// The extensions --any-raw stands for.
const std::vector<std::string>& wellKnownRawExtensions();

// The options, or the exit status when the program has nothing more to do
// (help, version, a usage error already reported on standard error).
std::variant<Options, int> parseOptions(int argc, char* argv[]);

}  // namespace pairsweep::cli
