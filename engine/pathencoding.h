// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Conversion of paths between UTF-8 and the system's file-name encoding.
#pragma once

#include <string>
#include <string_view>

namespace pairsweep {

// True when the locale names an encoding other than UTF-8. Decided from
// LC_ALL, LC_MESSAGES and LANG at the first call; holds for the process.
bool systemEncodingDiffers();

// Pure decision from one locale value, for the rule above.
bool localeNamesOtherEncoding(std::string_view localeValue);

// UTF-8 to the system's encoding and back. ASCII-only strings, and every
// string when the encodings agree, pass unchanged. A string that cannot be
// converted also passes unchanged, so that a name is never lost or altered
// on its way through the program.
std::string toSystemPath(std::string_view utf8);
std::string fromSystemPath(std::string_view system);

}  // namespace pairsweep
