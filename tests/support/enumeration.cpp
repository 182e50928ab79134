// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "enumeration.h"

#include "fsrules.h"
#include "pathencoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep::testing {

// With "*.jpg" and "a.jpg.jpg", the star first takes "a" and ".jpg" matches up to index 5; the
// mask is then used up with name left over, so the star grows until the last ".jpg" fits.
bool maskMatches(std::string_view mask, std::string_view name)
{
    // Greedy match that backs up to the last "*" on a mismatch; every "*"
    // before it can no longer matter, so this stays linear in practice.
    size_t m = 0;
    size_t n = 0;
    size_t starAt = std::string_view::npos;
    size_t resumeAt = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starAt = m++;
            resumeAt = n;
        } else if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (starAt != std::string_view::npos) {
            m = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left at the end stand for nothing, so "a*" matches "a"; an empty mask matches only an
    // empty name.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

int effectiveFilter(std::int32_t filter)
{
    // 47 already holds bits 1 and 32 and stays 47; -1 becomes 255, which lets all eight bits
    // through.
    return (filter | Attribute::ReadOnly | Attribute::Archive) & 0xFF;
}

bool Enumeration::start(std::string_view searchPath, std::int32_t filter)
{
    // One object can be started again and again; the stream of an earlier walk goes first.
    close();
    if (searchPath.empty())
        return false;
    const auto slash = searchPath.rfind('/');
    folder_ = slash == std::string_view::npos ? std::string() : std::string(searchPath.substr(0, slash + 1));
    mask_ = std::string(slash == std::string_view::npos ? searchPath : searchPath.substr(slash + 1));
    filter_ = effectiveFilter(filter);
    open_ = Folder::open(folder_.empty() ? "." : toSystemPath(folder_));
    if (!open_.isOpen())
        return false;
    if (next())
        return true;
    close();
    return false;
}

bool Enumeration::next()
{
    // Filter 47 lacks bit 64, so links are followed: a link to a file shows that file's size, and
    // a dangling one fails fstatat() and is skipped. With -1 the link itself is described.
    const bool followLinks = (filter_ & Attribute::SymbolicLink) == 0;
    FolderEntry item{};
    while (open_.nextEntry(item)) {
        std::string name = fromSystemPath(item.name);
        if (!maskMatches(mask_, name))
            continue;
        // Relative to the open stream, the same entry as folder part + name.
        struct stat status {};
        if (fstatat(open_.fd(), item.name, &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
            continue;

        int attributes = Attribute::Archive;
        if ((status.st_mode & S_IWUSR) == 0)
            attributes |= Attribute::ReadOnly;
        // Neither "." nor a name that begins with ".." counts as hidden.
        if (name.size() >= 2 && name[0] == '.' && name[1] != '.')
            attributes |= Attribute::Hidden;
        if (S_ISSOCK(status.st_mode) || S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))
            attributes |= Attribute::SystemFile;
        if (S_ISDIR(status.st_mode))
            attributes |= Attribute::Directory;
        // Reached only when links are not followed; the second look, through the link, gives a
        // link to a folder both bits.
        if (S_ISLNK(status.st_mode)) {
            attributes |= Attribute::SymbolicLink;
            struct stat target {};
            if (fstatat(open_.fd(), item.name, &target, 0) == 0 && S_ISDIR(target.st_mode))
                attributes |= Attribute::Directory;
        }
        // Every bit of the entry must be in the filter: a hidden read-only file (32 + 2 + 1 = 35)
        // passes 47, a folder (16) does not.
        if ((attributes & ~filter_) != 0)
            continue;

        entry_.name = std::move(name);
        entry_.size = status.st_size;
        entry_.attributes = attributes;
        return true;
    }
    return false;
}

void Enumeration::close()
{
    open_ = Folder();
}

bool Enumeration::existsInFolder(const std::string& relativePath) const
{
    // faccessat() would ignore the open folder for an absolute path and fail on an empty one, so
    // both go by the joined path, as does any call after close().
    if (!open_.isOpen() || relativePath.empty() || relativePath.front() == '/')
        return pathExists(folder_ + relativePath);
    return faccessat(open_.fd(), toSystemPath(relativePath).c_str(), F_OK, 0) == 0;
}

}  // namespace pairsweep::testing
