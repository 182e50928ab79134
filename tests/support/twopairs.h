// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The small photo folder most end-to-end tests start from.
#pragma once

#include "temptree.h"

namespace pairsweep::testing {

// Two pairs, a.jpg of 1,000,000 bytes and b.jpg of 2,000,000 bytes, each
// beside its NEF file, and c.jpg of 7 bytes beside a CR2 file: with NEF the
// listing is a.jpg and b.jpg, 2.86 MB; with CR2 it is c.jpg alone, 7 bytes.
struct TwoPairs {
    TwoPairs();
    TempTree tree;
};

}  // namespace pairsweep::testing
