// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "swappedfolder.h"

namespace pairsweep::testing {

// Builds two folders with equal file names but different x.jpg sizes, 6 and 5 bytes, so a test can
// tell which was reached.
SwappedFolder::SwappedFolder()
{
    tree.folder("T");
    tree.folder("T/sub");
    tree.file("T/sub/x.jpg", 6);
    tree.file("T/sub/x.NEF", 1);
    tree.folder("OTHER");
    tree.file("OTHER/x.jpg", 5);
    tree.file("OTHER/x.NEF", 1);
}

void SwappedFolder::replaceSubByLink() const
{
    tree.rename("T/sub", "T/sub.orig");
    // The target resolves from T, so ../OTHER is the root's OTHER.
    tree.link("../OTHER", "T/sub");
}

}  // namespace pairsweep::testing
