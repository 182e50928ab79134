// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "fsrules.h"

#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep {

std::string completeFolderPath(std::string_view path)
{
    // Must come first, since back() on an empty string is undefined.
    if (path.empty())
        return "/";
    std::string completed(path);
    if (completed.back() != '/')
        completed += '/';
    return completed;
}

std::string companionPath(std::string_view jpegPath, std::string_view extension)
{
    // Only an exact ending is cut: "a.jpg" with "cr2" gives "a.cr2", but "a.JPG" gives
    // "a.JPG.cr2".
    std::string companion(jpegPath.ends_with(kJpegEnding) ? jpegPath.substr(0, jpegPath.size() - kJpegEnding.size())
                                                          : jpegPath);
    companion += '.';
    companion += extension;
    return companion;
}

bool pathExists(const std::string& path)
{
    // False also when a folder on the way may not be searched, so it does not prove absence.
    return access(path.c_str(), F_OK) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat status {};
    // stat() follows links, so a link to a folder counts.
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string folderPart(std::string_view path)
{
    const auto slash = path.rfind('/');
    // "/a/b.jpg" gives "/a/", and "/a/" gives itself.
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

}  // namespace pairsweep
