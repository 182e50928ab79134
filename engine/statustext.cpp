// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "statustext.h"

#include "sizetext.h"

namespace pairsweep {

std::string scanningText(const std::string& completedPath)
{
    return "Scanning " + completedPath;
}

std::string enteringText(const std::string& path)
{
    return "Scanning " + path + " ... ";
}

std::string foundText(const char* kind, std::size_t count, std::int64_t totalSize)
{
    return std::to_string(count) + " " + kind + " file(s) found. Total file size: " + FormatSize(totalSize);
}

std::string removedText(const char* kind, std::size_t count, Removal removal)
{
    return std::to_string(count) + " " + kind
           + (removal == Removal::Trash ? " file(s) moved to the trash" : " file(s) deleted");
}

}  // namespace pairsweep
