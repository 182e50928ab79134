// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "rules/names.h"

#include "fsrules.h"

#include <algorithm>

namespace pairsweep {
namespace {

char asciiLower(char c)
{
    // Bytes outside A to Z pass through unchanged, so the bytes of a UTF-8 letter such as "É" stay
    // as they are, whatever the locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal is given no end for b and would read past it
    // if a were longer.
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), asciiLower);
    return result;
}

bool endsWith(std::string_view name, std::string_view ending, bool ignoreCase)
{
    // Without this the unsigned subtraction below would wrap and substr would throw.
    if (name.size() < ending.size())
        return false;
    const std::string_view tail = name.substr(name.size() - ending.size());
    return ignoreCase ? equalIgnoringCase(tail, ending) : tail == ending;
}

bool sameNameToALenientFileSystem(std::string_view a, std::string_view b)
{
    // Dots and blanks go in any mix, from the end only: "a.jpg. ." becomes "a.jpg".
    const auto trimmed = [](std::string_view name) {
        while (!name.empty() && (name.back() == '.' || name.back() == ' '))
            name.remove_suffix(1);
        return name;
    };
    return equalIgnoringCase(trimmed(a), trimmed(b));
}

// The stem is a view into name, so it lives no longer than the name's own bytes.
std::optional<std::string_view> jpegStem(std::string_view name, bool ignoreCase)
{
    for (const std::string_view ending : {kJpegEnding, std::string_view(".jpeg")}) {
        if (endsWith(name, ending, ignoreCase))
            return name.substr(0, name.size() - ending.size());
        // With case respected only the first ending counts: "a.jpeg" has no stem then.
        if (!ignoreCase)
            break;
    }
    return std::nullopt;
}

bool isJpegName(std::string_view name)
{
    return jpegStem(name, true).has_value();
}

std::optional<std::string_view> rawStem(std::string_view name, const std::vector<std::string>& extensions,
                                        bool ignoreCase)
{
    for (const std::string& extension : extensions) {
        if (name.size() <= extension.size() || !endsWith(name, extension, ignoreCase))
            continue;
        // The size check above keeps this from wrapping: "DSC_0001.NEF" with "NEF" gives 12 - 3 -
        // 1 = 8, and name[8] is the dot.
        const std::string_view stem = name.substr(0, name.size() - extension.size() - 1);
        if (name[stem.size()] == '.')
            return stem;
    }
    return std::nullopt;
}

}  // namespace pairsweep
