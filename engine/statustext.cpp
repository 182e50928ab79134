// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "statustext.h"

#include "sizetext.h"

namespace pairsweep {

// Builds the status and question sentences from plain values, keeping no state between calls. The
// found and removed texts share one helper for their counts, so both word them alike.
std::string scanningText(const std::string& completedPath)
{
    return "Scanning " + completedPath;
}

std::string enteringText(const std::string& path)
{
    return "Scanning " + path + " ... ";
}

namespace {

std::string files(const char* kind, std::size_t count, std::size_t sidecars)
{
    std::string text = std::to_string(count) + " " + kind + " file(s)";
    if (sidecars > 0)
        text += " and " + std::to_string(sidecars) + " sidecar file(s)";
    return text;
}

// A fixed list instead of isspace(), whose answer depends on the locale and which is undefined for
// negative char values.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string foundText(const char* kind, std::size_t count, std::int64_t totalSize, std::size_t sidecars)
{
    return files(kind, count, sidecars) + " found. Total file size: " + FormatSize(totalSize);
}

std::string unlikelyExtensionText(const std::string& extension)
{
    const bool dotted = extension.starts_with('.') || extension.starts_with("*.");
    const bool slash = extension.find('/') != std::string::npos;
    // The empty test comes first because front() and back() need at least one character.
    const bool blanks = !extension.empty() && (isBlank(extension.front()) || isBlank(extension.back()));
    if (!dotted && !slash && !blanks)
        return {};
    // What the user most likely meant: the extension without its blanks,
    // its "*" and its dot.
    std::size_t first = 0;
    // Both loops stop where the ends meet, so an extension of blanks alone leaves an empty text. "
    // *.NEF " has 7 characters: first becomes 1 and end 6, which gives "*.NEF", and the steps
    // below make it "NEF".
    std::size_t end = extension.size();
    while (first < end && isBlank(extension[first]))
        ++first;
    while (end > first && isBlank(extension[end - 1]))
        --end;
    std::string meant = extension.substr(first, end - first);
    if (meant.starts_with('*'))
        meant.erase(0, 1);
    while (meant.starts_with('.'))
        meant.erase(0, 1);
    // Shows the extension as typed, not the cleaned one, so ".NEF" appears as "NAME..NEF".
    std::string text = "The RAW file looked for beside \"NAME.jpg\" was \"NAME." + extension
                       + "\": the extension is taken without its dot, exactly as typed";
    // No suggestion where nothing is left, as with ".", or where a "/" remains, which no file name
    // can hold.
    if (!meant.empty() && meant.find('/') == std::string::npos)
        text += "; try " + meant;
    return text;
}

std::string otherJpegNamesText(std::size_t names, const std::string& when, const std::string& remedy)
{
    return std::to_string(names) + " file name(s) end in .JPG, .jpeg or the like: only .jpg in lower case is taken "
           + when + "; " + remedy;
}

std::string removedText(const char* kind, std::size_t count, Removal removal, std::size_t sidecars)
{
    return files(kind, count, sidecars) + (removal == Removal::Trash ? " moved to the trash" : " deleted");
}

std::string removalQuestion(const char* kind, Removal removal)
{
    // Only Trash promises that files can be restored; any other value falls through to the warning
    // that there is no undo.
    if (removal == Removal::Trash)
        return std::string("Are you sure you want to move the listed ") + kind
               + " files to the trash?\n\nThey can be restored from the trash.";
    return std::string("Are you sure you want to delete the listed ") + kind
           + " files?\n\nThis operation cannot be undone.";
}

}  // namespace pairsweep
