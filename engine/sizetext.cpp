// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "sizetext.h"

#include <limits>
#include <string_view>

namespace pairsweep {

// Formats and adds byte counts in integers alone, so no result depends on floating-point rounding.
std::string FormatSize(std::int64_t bytes)
{
    struct Unit {
        int shift;
        std::string_view word;
    };
    // Largest first, since the loop stops at the first unit that bytes reaches; a negative count
    // reaches none.
    static constexpr Unit units[] = {{40, "TB"}, {30, "GB"}, {20, "MB"}, {10, "KB"}};

    for (const Unit& unit : units) {
        const std::int64_t size = std::int64_t{1} << unit.shift;
        if (bytes < size)
            continue;
        // Exact integer rounding: the quotient's whole part, then its
        // remainder in hundredths with halves going up.
        std::int64_t whole = bytes >> unit.shift;
        std::int64_t hundredths = ((bytes & (size - 1)) * 100 + size / 2) >> unit.shift;
        // 2047 bytes are 1 KB and 1023 over: (102300 + 512) >> 10 is 100, which carries to give
        // 2.00 KB.
        if (hundredths == 100) {
            ++whole;
            hundredths = 0;
        }
        std::string text = std::to_string(whole);
        text += '.';
        text += char('0' + hundredths / 10);
        text += char('0' + hundredths % 10);
        text += ' ';
        text += unit.word;
        return text;
    }
    return std::to_string(bytes) + " bytes";
}

std::int64_t addSize(std::int64_t total, std::int64_t size)
{
    std::int64_t sum = 0;
    // Only two numbers of the same sign can overflow, so the sign of size tells which end was
    // passed.
    if (__builtin_add_overflow(total, size, &sum))
        return size < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return sum;
}

}  // namespace pairsweep
