// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "statustext.h"

#include "sizetext.h"

namespace pairsweep {

// Joins the status line's sentences from their parts; files() makes the opening that foundText()
// and removedText() share.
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
    // Sidecar files come on top of count, not out of it, and with none the phrase is left out.
    if (sidecars > 0)
        text += " and " + std::to_string(sidecars) + " sidecar file(s)";
    return text;
}

}  // namespace

std::string foundText(const char* kind, std::size_t count, std::int64_t totalSize, std::size_t sidecars)
{
    return files(kind, count, sidecars) + " found. Total file size: " + FormatSize(totalSize);
}

std::string removedText(const char* kind, std::size_t count, Removal removal, std::size_t sidecars)
{
    // The brackets are needed, as + binds tighter than ?: and would take in the comparison.
    return files(kind, count, sidecars) + (removal == Removal::Trash ? " moved to the trash" : " deleted");
}

}  // namespace pairsweep
