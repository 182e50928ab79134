// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "trash.h"

#include "matching.h"
#include "pathencoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep::cli {
namespace {

bool sameEntry(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The top folder of the mount that holds the folder: where another mount's
// trash folders sit.
std::string mountTop(const std::string& folder, dev_t device)
{
    std::string top = folder;
    while (top != "/") {
        const std::string parent = parentOf(top);
        struct stat status {};
        if (stat(parent.c_str(), &status) != 0 || status.st_dev != device)
            break;
        top = parent;
    }
    return top;
}

// The trash folders that may serve a file of that folder, in the
// freedesktop.org trash layout GIO follows. The top of the mount is sought
// from the path as GIO makes it absolute, and from the path with its links
// resolved, in case the two part ways.
std::vector<std::string> trashFolders(const std::string& folder, dev_t device)
{
    const std::string uid = std::to_string(getuid());
    std::vector<std::string> folders{std::string(g_get_user_data_dir()) + "/Trash"};
    std::vector<std::string> tops;
    const std::unique_ptr<char, decltype(&g_free)> absolute(g_canonicalize_filename(folder.c_str(), nullptr), g_free);
    tops.push_back(mountTop(absolute.get(), device));
    if (const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(folder.c_str(), nullptr), std::free);
        resolved)
        tops.push_back(mountTop(resolved.get(), device));
    for (std::string& top : tops) {
        if (top == "/")
            top.clear();
        for (const char* form : {"/.Trash/", "/.Trash-"}) {
            std::string trash = top;
            trash.append(form).append(uid);
            if (std::find(folders.begin(), folders.end(), trash) == folders.end())
                folders.push_back(std::move(trash));
        }
    }
    return folders;
}

// The names GIO tries in a trash for a file, in its order: the name itself,
// then the part before the first "." with ".2", ".3", … and the rest.
std::string trashName(const std::string& name, int attempt)
{
    if (attempt == 1)
        return name;
    const auto dot = name.find('.');
    if (dot == std::string::npos)
        return name + "." + std::to_string(attempt);
    return name.substr(0, dot) + "." + std::to_string(attempt) + name.substr(dot);
}

bool exists(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

struct Trashed {
    std::string file;    // where the file now is
    std::string record;  // its .trashinfo
};

// Where the trash put the file that was this entry, found by its identity.
std::optional<Trashed> findTrashed(const std::string& folder, const std::string& name, const struct stat& entry)
{
    for (const std::string& trash : trashFolders(folder, entry.st_dev)) {
        struct stat files {};
        if (stat((trash + "/files").c_str(), &files) != 0 || files.st_dev != entry.st_dev)
            continue;
        for (int attempt = 1; attempt < 1000000; ++attempt) {
            const std::string candidate = trashName(name, attempt);
            const std::string file = std::string(trash).append("/files/").append(candidate);
            const std::string record = std::string(trash).append("/info/").append(candidate).append(".trashinfo");
            struct stat status {};
            if (lstat(file.c_str(), &status) == 0) {
                if (sameEntry(status, entry))
                    return Trashed{file, record};
                continue;
            }
            // GIO takes the first name free in both folders.
            if (!exists(record))
                break;
        }
    }
    return std::nullopt;
}

// A record a file manager can restore from: its header, where the file was
// and when it went.
bool recordComplete(const std::string& record)
{
    std::ifstream in(record, std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto hasKey = [&](const std::string& key) {
        const auto at = text.find("\n" + key + "=");
        if (at == std::string::npos)
            return false;
        const auto value = at + 2 + key.size();
        return value < text.size() && text[value] != '\n';
    };
    return text.starts_with("[Trash Info]") && hasKey("Path") && hasKey("DeletionDate");
}

// Moves the file back from the trash to its name in its folder, never over
// anything that has taken that name meanwhile.
bool moveBack(const std::string& trashed, const JustifiedFile& justified, const std::string& name)
{
    if (renameat2(AT_FDCWD, trashed.c_str(), justified.folder.fd(), name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems that cannot promise "no replace" (FUSE cards among them).
    struct stat status {};
    if (fstatat(justified.folder.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return false;
    return renameat(AT_FDCWD, trashed.c_str(), justified.folder.fd(), name.c_str()) == 0;
}

}  // namespace

std::optional<std::string> moveToTrash(const JustifiedFile& justified)
{
    const std::string name(justified.file.systemName);
    const std::string systemPath = justified.file.folder.systemPath + name;

    struct stat entry {};
    struct stat atPath {};
    if (fstatat(justified.folder.fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errorText(errno);
    if (lstat(systemPath.c_str(), &atPath) != 0 || !sameEntry(atPath, entry))
        return kFolderChanged;

    const std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(systemPath.c_str()),
                                                                 g_object_unref);
    GError* raw = nullptr;
    if (!g_file_trash(file.get(), nullptr, &raw)) {
        const std::unique_ptr<GError, decltype(&g_error_free)> error(raw, g_error_free);
        return std::string(error->message);
    }

    const std::string folder = parentOf(systemPath);
    const std::optional<Trashed> trashed = findTrashed(folder, name, entry);
    if (!trashed)
        return "moved to the trash, but its record there could not be found to be checked";
    if (recordComplete(trashed->record))
        return std::nullopt;
    // Without its record no file manager could restore it: it comes back.
    const std::string why = "the trash could not record where it came from";
    if (!moveBack(trashed->file, justified, name))
        return why + ", and it could not be moved back: it is at " + trashed->file;
    unlink(trashed->record.c_str());
    return why;
}

}  // namespace pairsweep::cli
