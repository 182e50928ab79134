// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "matching.h"

#include "putback.h"
#include "reading.h"
#include "rules/names.h"
#include "rules/rule.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace pairsweep {

const char* MatchRule::listedKind() const
{
    return pairing->listedKind();
}

bool MatchRule::listsJpegFiles() const
{
    return pairing->listsJpegFiles();
}

bool MatchRule::readsHeaders() const
{
    return pairing->listsJpegFiles();
}

bool MatchRule::isSidecar(std::string_view systemName) const
{
    return pairing->isSidecar(systemName, *this);
}

namespace {

// What the file system of a subfolder keeps: its parent's, unless another
// file system is mounted there.
Keeping keepingOfSubfolder(const Folder& parent, const char* name, const struct stat& status)
{
    if (status.st_dev == parent.identity().device)
        return parent.keeping();
    const Descriptor mounted(openat(parent.fd(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!mounted.isOpen())
        return {false, false};
    return keepingOf(mounted.get());
}

// The subfolders a scan enters, of a folder's reading: real folders, not
// hidden, never a link. A folder whose path the system would refuse is kept
// all the same: the scan names it as it fails to open it.
bool maybeSubfolder(const Contents& contents, const Contents::Item& item)
{
    return contents.cName(item)[0] != '.' && (item.type == DT_DIR || item.type == DT_UNKNOWN);
}

void subfoldersOf(const Folder& folder, const std::string& systemPath, Listing& listing,
                  std::vector<Subfolder>& subfolders)
{
    const Contents& contents = listing.contents;
    for (const Contents::Item& item : contents.items) {
        // Of the entries that may be folders, only a folder's own status (not
        // a link's) shows one.
        if (!maybeSubfolder(contents, item))
            continue;
        const char* name = contents.cName(item);
        struct stat status {};
        if (!listing.ownStatusOf(item, status))
            continue;
        if (S_ISDIR(status.st_mode)) {
            const Keeping keeping = keepingOfSubfolder(folder, name, status);
            subfolders.push_back(
                {std::string(contents.name(item)), folderIdentity(status, keeping, systemPath + name), keeping});
        }
    }
}

// Where a mount keeps no numbers, a listed JPEG file written so recently
// that its modification time cannot tell it from a file written in its place
// afterwards (a card keeps even seconds, a share whole ones) is known by its
// first bytes too, read now: as git does with an index entry as new as the
// index itself.
void readContentOfRacyFiles(const Folder& folder, FolderListing& listing)
{
    constexpr std::int64_t kUntold = 3;  // seconds
    if (folder.keeping().numbers || !listing.rule->readsHeaders())
        return;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    for (FoundFile& file : listing.found) {
        if (file.stamp.type != S_IFREG || file.stamp.modifiedSeconds + kUntold < now)
            continue;
        ContentDigest content;
        int error = 0;
        if (contentOfEntry(folder.fd(), file.systemName, content, error))
            file.contentAtScan = content;
    }
}

}  // namespace

FolderListing listFolder(Folder& folder, const std::string& systemPath, std::shared_ptr<const MatchRule> rule,
                         LookupPool* lookups)
{
    FolderListing listing;
    listing.rule = std::move(rule);
    if (!folder.isOpen()) {
        listing.error = errno;
        return listing;
    }
    listing.identity = folder.identity();
    listing.keeping = folder.keeping();
    const Contents contents = readContents(folder);
    // What a stopped removal left in its private folders here is put back
    // by a step of its own, which reads the folder again after it.
    for (const Contents::Item& item : contents.items)
        if ((item.type == DT_DIR || item.type == DT_UNKNOWN) && contents.name(item).starts_with(kAsidePrefix))
            listing.asideFolders.emplace_back(contents.name(item));

    Listing matched(folder.fd(), contents, *listing.rule);
    // Where each lookup is a round trip, many are kept in flight. On a disk
    // the workers reading other folders keep it busy already, and lookups
    // of one folder's entries spread over threads made a cold scan slower.
    if (lookups && folder.keeping().roundTrips) {
        std::vector<std::size_t> subfolders;
        for (std::size_t i = 0; i < contents.items.size(); ++i)
            if (maybeSubfolder(contents, contents.items[i]))
                subfolders.push_back(i);
        matched.lookUpAhead(subfolders, *lookups);
    }
    listing.rule->pairing->list(matched);
    bool tooLong = false;
    for (const Match& match : matched.matches) {
        const Contents::Item& item = contents.items[match.item];
        // A file whose path the system refuses is left out, and said to be.
        if (!fitsPathLimit(systemPath.size() + item.length)) {
            tooLong = true;
            continue;
        }
        listing.found.push_back({std::string(contents.name(item)), stampOf(match.status.own),
                                 match.status.followed.st_size, match.sidecar, match.rawEndings});
    }
    readContentOfRacyFiles(folder, listing);
    if (listing.rule->pairing->countsOtherSpellings())
        for (const Contents::Item& item : contents.items)
            if (item.type != DT_DIR && isJpegName(contents.name(item)) && !jpegStem(contents.name(item), false))
                ++listing.otherJpegNames;
    int error = matched.error;
    if (error == 0 && tooLong)
        error = ENAMETOOLONG;
    subfoldersOf(folder, systemPath, matched, listing.subfolders);
    if (error == 0)
        error = matched.error;

    listing.error = contents.error != 0 ? contents.error : error;
    return listing;
}

std::vector<std::string> rawNamesOf(std::string_view systemName, std::string_view rawEndings, const MatchRule& rule)
{
    return rule.pairing->rawNamesOf(systemName, rawEndings, rule);
}

}  // namespace pairsweep
