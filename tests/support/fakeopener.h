// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// A stand-in for the desktop's document opener that records how it was
// started, so that tests can see exactly what would have been opened.
#pragma once

#include "temptree.h"

#include <cstddef>
#include <string>

namespace pairsweep::testing {

class FakeOpener {
public:
    // Writes the script as folder/name inside the tree; every start appends
    // its argument count and then each argument on a line of its own to the
    // tree's file "log".
    explicit FakeOpener(const TempTree& tree, const std::string& folder = "bin");
    FakeOpener(const TempTree& tree, const std::string& folder, const std::string& name);

    // A PATH that finds this opener first and the system's tools after it.
    std::string searchPath() const;
    // What the starts so far have recorded; empty before the first.
    std::string log() const;
    // The log once it holds at least that many lines, or "(no log)" when
    // it does not within ten seconds: the opener runs detached, unwaited.
    std::string waitForLog(std::size_t lines) const;

private:
    const TempTree& tree_;
    std::string folder_;
};

}  // namespace pairsweep::testing
