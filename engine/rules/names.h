// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The name rules the pairing rules share: what a JPEG name and a RAW name
// are, and when two names may stand for one entry. Names are the file
// system's bytes; case is only ever ASCII case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pairsweep {

bool equalIgnoringCase(std::string_view a, std::string_view b);
// The text with its ASCII letters in lower case.
std::string lowered(std::string_view text);
bool endsWith(std::string_view name, std::string_view ending, bool ignoreCase);

// Whether a file system that ignores case, or drops trailing dots and blanks
// from names (as Windows shares do), may take one name for the other.
bool sameNameToALenientFileSystem(std::string_view a, std::string_view b);

// The part of a JPEG name before ".jpg" (or, ignoring case, before ".jpg" or
// ".jpeg" in any case); nothing when the name is no JPEG name under that rule.
std::optional<std::string_view> jpegStem(std::string_view name, bool ignoreCase);

// Any spelling of a JPEG name: such a file is never taken for a RAW file.
bool isJpegName(std::string_view name);

// The part of a RAW name before "." and one of the extensions; nothing when
// the name ends in none of them.
std::optional<std::string_view> rawStem(std::string_view name, const std::vector<std::string>& extensions,
                                        bool ignoreCase);

}  // namespace pairsweep
