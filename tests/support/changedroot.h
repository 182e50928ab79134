// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Scans of the root folder "/" that see a small tree instead of the machine's
// own root: a forked child makes the tree its root folder first.
#pragma once

#include "temptree.h"

#include <functional>
#include <optional>
#include <string>

namespace pairsweep::testing {

// Runs run in a forked child whose root folder is folder and hands back
// what it returned. Empty when the child could not change its root (an
// ordinary user where user namespaces are off) or run did not return.
std::optional<std::string> runWithRootAt(const std::string& folder, const std::function<std::string()>& run);

// A tree to stand as the root folder: a.jpg of 3 bytes beside a.NEF,
// lone.jpg alone, and below sub, b.jpg of 4 bytes beside b.NEF.
struct RootFolderTree {
    RootFolderTree();
    TempTree tree;
};

}  // namespace pairsweep::testing
