// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The tree in which another process swaps a listed file's folder between
// the scan and the deletion: the same names wait in a second folder.
#pragma once

#include "temptree.h"

namespace pairsweep::testing {

// T/sub holds x.jpg of 6 bytes beside x.NEF; OTHER holds a pair of the same
// names, x.jpg of 5 bytes, that no scan of T lists.
struct SwappedFolder {
    SwappedFolder();
    // Moves T/sub aside to T/sub.orig and puts a link to OTHER in its place,
    // so that the path T/sub/x.jpg now names OTHER's file.
    void replaceSubByLink() const;
    TempTree tree;
};

}  // namespace pairsweep::testing
