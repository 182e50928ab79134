// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "reading.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>

namespace pairsweep {

bool meansAbsent(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

Contents readContents(Folder& folder)
{
    Contents contents;
    FolderEntry entry{};
    while (folder.nextEntry(entry)) {
        const std::size_t length = std::strlen(entry.name);
        if ((length == 1 && entry.name[0] == '.') || (length == 2 && entry.name[0] == '.' && entry.name[1] == '.'))
            continue;
        contents.items.push_back({contents.names.size(), length, entry.type, entry.inode});
        contents.names.append(entry.name, length + 1);
    }
    contents.error = folder.readError();
    return contents;
}

Contents readContents(int folderFd)
{
    Folder folder = Folder::passOver(folderFd);
    if (!folder.isOpen()) {
        Contents contents;
        contents.error = errno;
        return contents;
    }
    return readContents(folder);
}

bool statusOf(int folderFd, const char* name, Status& status, int& error)
{
    if (fstatat(folderFd, name, &status.own, AT_SYMLINK_NOFOLLOW) != 0) {
        if (!meansAbsent(errno) && error == 0)
            error = errno;
        return false;
    }
    if (!S_ISLNK(status.own.st_mode)) {
        status.followed = status.own;
        return true;
    }
    return followedStatusOf(folderFd, name, status.followed, error);
}

bool followedStatusOf(int folderFd, const char* name, struct stat& status, int& error)
{
    if (fstatat(folderFd, name, &status, 0) == 0)
        return true;
    if (!meansAbsent(errno) && error == 0)
        error = errno;
    return false;
}

bool typeKnown(unsigned char type)
{
    return type != DT_LNK && type != DT_UNKNOWN;
}

const Listing::Item* Listing::itemNamed(std::string_view name)
{
    if (byName_.empty()) {
        byName_.reserve(contents.items.size());
        for (std::size_t i = 0; i < contents.items.size(); ++i)
            byName_.emplace_back(contents.name(contents.items[i]), i);
        std::sort(byName_.begin(), byName_.end());
    }
    const auto at = std::lower_bound(byName_.begin(), byName_.end(), std::pair(name, std::size_t{0}));
    return at != byName_.end() && at->first == name ? &contents.items[at->second] : nullptr;
}

bool Listing::statusOf(const Item& item, Status& status)
{
    return pairsweep::statusOf(fd, contents.cName(item), status, error);
}

bool Listing::followedStatusOf(const char* name, struct stat& status)
{
    return pairsweep::followedStatusOf(fd, name, status, error);
}

bool Listing::regularFile(const Item& item, Status& status)
{
    if (item.type != DT_REG && typeKnown(item.type))
        return false;
    return statusOf(item, status) && S_ISREG(status.followed.st_mode);
}

bool Listing::sameFileUnderAnotherName(const Item& other, const struct stat& file)
{
    if (!readInodeMayBe(other.inode, file))
        return false;
    struct stat status {};
    return followedStatusOf(contents.cName(other), status) && sameObject(status, file);
}

bool Listing::isRawFileBeside(const Item& raw, const Status& jpegStatus)
{
    if (raw.type == DT_REG && !S_ISLNK(jpegStatus.own.st_mode))
        return !sameFileUnderAnotherName(raw, jpegStatus.followed);
    if (raw.type != DT_REG && typeKnown(raw.type))
        return false;
    struct stat status {};
    return followedStatusOf(contents.cName(raw), status) && S_ISREG(status.st_mode)
           && !sameObject(status, jpegStatus.followed);
}

}  // namespace pairsweep
