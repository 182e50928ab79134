// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The size text: unit thresholds, half-up rounding, the full 64-bit range.
#include "sizetext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>

namespace pairsweep {
namespace {

// Checks the text FormatSize makes of a byte count and the capped sum addSize returns. A table of
// sizes and expected texts drives one parameterised test, a second test repeats two of those rows
// under a decimal-comma locale, and a third runs its own small table of sums. The locale is state
// of the whole process, so that test saves it first and puts it back after its checks.
struct SizeCase {
    std::int64_t bytes;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SizeCase; without it a failing row would print as raw bytes.
void PrintTo(const SizeCase& row, std::ostream* out)
{
    *out << row.bytes << " -> " << row.text;
}

class SizeText : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeText, matchesTheTable)
{
    EXPECT_EQ(FormatSize(GetParam().bytes), GetParam().text);
}

constexpr std::int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;

// The byte count picks the unit before rounding: 1048571 bytes is about 1023.995 KB, so it reads
// "1024.00 KB", not "1.00 MB". Negative counts stay in bytes, whatever their magnitude.
INSTANTIATE_TEST_SUITE_P(
    Rows, SizeText,
    ::testing::Values(
        SizeCase{0, "0 bytes"}, SizeCase{1, "1 bytes"}, SizeCase{1023, "1023 bytes"}, SizeCase{-5, "-5 bytes"},
        SizeCase{1024, "1.00 KB"}, SizeCase{1029, "1.00 KB"}, SizeCase{1030, "1.01 KB"}, SizeCase{1152, "1.13 KB"},
        SizeCase{1151, "1.12 KB"}, SizeCase{1408, "1.38 KB"}, SizeCase{1536, "1.50 KB"}, SizeCase{1664, "1.63 KB"},
        SizeCase{1048570, "1023.99 KB"}, SizeCase{1048571, "1024.00 KB"}, SizeCase{1048575, "1024.00 KB"},
        SizeCase{1048576, "1.00 MB"}, SizeCase{3000000, "2.86 MB"}, SizeCase{123456789, "117.74 MB"},
        SizeCase{1073741823, "1024.00 MB"}, SizeCase{1073741824, "1.00 GB"}, SizeCase{4700000000, "4.38 GB"},
        SizeCase{1099511627775, "1024.00 GB"}, SizeCase{1099511627776, "1.00 TB"},
        // Exact halves far above double's exact range of q * 100.
        SizeCase{TB + TB / 8, "1.13 TB"}, SizeCase{TB + TB / 8 - 1, "1.12 TB"},
        SizeCase{(1LL << 62) + TB * 3 / 8, "4194304.38 TB"}, SizeCase{(1LL << 62) + TB * 3 / 8 - 1, "4194304.37 TB"},
        SizeCase{std::numeric_limits<std::int64_t>::max(), "8388608.00 TB"},
        SizeCase{std::numeric_limits<std::int64_t>::min(), "-9223372036854775808 bytes"},
        SizeCase{-(5 * GB), "-5368709120 bytes"}),
    [](const ::testing::TestParamInfo<SizeCase>& row) {
        const std::string digits = std::to_string(row.param.bytes);
        // Test names may not hold a minus sign, so -5 becomes "minus5". Names must also be unique,
        // so no two rows may share a size.
        return digits[0] == '-' ? "minus" + digits.substr(1) : digits;
    });

TEST(SizeTextLocale, usesAPointAndNoGroupingWhateverTheLocale)
{
    // Any installed locale with a decimal comma will do; the C library's
    // own number formatting is what would leak into a careless text.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because later setlocale calls may overwrite the string returned.
    const std::string saved = previous ? previous : "C";
    bool switched = false;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
        if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',') {
            switched = true;
            break;
        }
    if (!switched)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_EQ(FormatSize(1536), "1.50 KB");
    EXPECT_EQ(FormatSize(std::numeric_limits<std::int64_t>::max()), "8388608.00 TB");
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
TEST(AddSize, holdsAtTheLargestCountInsteadOfWrapping)
{
    // The last two rows would overflow if added plainly; largest - 5 plus 6 passes the limit by
    // just one.
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t total, size, sum;
    } cases[] = {
        {0, 0, 0},
        {4294967296, 4294967296, 8589934592},
        {largest - 5, 5, largest},
        {largest - 5, 6, largest},
        {largest, largest, largest},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addSize(c.total, c.size), c.sum) << c.total << " + " << c.size;
}

}  // namespace pairsweep
