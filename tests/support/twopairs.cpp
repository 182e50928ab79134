// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "twopairs.h"

namespace pairsweep::testing {

TwoPairs::TwoPairs()
{
    tree.file("a.jpg", 1000000);
    tree.file("a.NEF", 1);
    tree.file("b.jpg", 2000000);
    tree.file("b.NEF", 1);
    tree.file("c.jpg", 7);
    tree.file("c.CR2", 1);
}

}  // namespace pairsweep::testing
