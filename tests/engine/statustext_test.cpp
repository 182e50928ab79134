// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The sentence for a RAW extension that cannot be what was meant.
#include "statustext.h"

#include <gtest/gtest.h>

#include <string>

namespace pairsweep {
namespace {

// Runs unlikelyExtensionText over a table of typed extensions and compares each result with the
// whole expected sentence, so any change of wording or punctuation there has to be matched here.
// An empty expected text means that no sentence is due.
struct ExtensionCase {
    std::string extension;
    std::string text;  // empty: the extension may well be meant
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExtensionCase; the quotes make blanks at either end visible.
void PrintTo(const ExtensionCase& row, std::ostream* out)
{
    *out << '"' << row.extension << '"';
}

class UnlikelyExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(UnlikelyExtension, namesTheFileLookedForAndWhatWasLikelyMeant)
{
    EXPECT_EQ(unlikelyExtensionText(GetParam().extension), GetParam().text);
}

// The typed extension goes between the two constants, unaltered: this one opens the quotation mark
// that kTaken closes.
const std::string kLookedFor = "The RAW file looked for beside \"NAME.jpg\" was \"NAME.";
const std::string kTaken = "\": the extension is taken without its dot, exactly as typed";

// Rows with a suggestion lose dots, blanks or "*." at the ends: " .RAF " gives RAF. With a slash,
// or only a dot, the sentence ends without one.
INSTANTIATE_TEST_SUITE_P(Rows, UnlikelyExtension,
                         ::testing::Values(ExtensionCase{".NEF", kLookedFor + ".NEF" + kTaken + "; try NEF"},
                                           ExtensionCase{"..cr2", kLookedFor + "..cr2" + kTaken + "; try cr2"},
                                           ExtensionCase{"*.NEF", kLookedFor + "*.NEF" + kTaken + "; try NEF"},
                                           ExtensionCase{" NEF", kLookedFor + " NEF" + kTaken + "; try NEF"},
                                           ExtensionCase{"NEF\t", kLookedFor + "NEF\t" + kTaken + "; try NEF"},
                                           ExtensionCase{" .RAF ", kLookedFor + " .RAF " + kTaken + "; try RAF"},
                                           ExtensionCase{"raw/NEF", kLookedFor + "raw/NEF" + kTaken},
                                           ExtensionCase{"/", kLookedFor + "/" + kTaken},
                                           ExtensionCase{".", kLookedFor + "." + kTaken}, ExtensionCase{"NEF", ""},
                                           ExtensionCase{"nef", ""}, ExtensionCase{"", ""},
                                           ExtensionCase{"NEF.xmp", ""}, ExtensionCase{"*NEF", ""},
                                           ExtensionCase{"N EF", ""}));

}  // namespace
}  // namespace pairsweep
