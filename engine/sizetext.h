// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The size text that closes the scan's status line, such as "57.31 MB".
#pragma once

#include <cstdint>
#include <string>

namespace pairsweep {

// Whole bytes below 1 KB, else two decimals of KB, MB, GB or TB (powers of
// 1024), rounded half up, with "." as the decimal mark whatever the locale.
std::string FormatSize(std::int64_t bytes);

// total + size, held at the largest count instead of wrapping round: a
// total that large is already past any real disk.
std::int64_t addSize(std::int64_t total, std::int64_t size);

}  // namespace pairsweep
