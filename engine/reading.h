// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// One reading of a folder: its entries as one pass over them gave them, the
// status of an entry looked up relative to the folder, and what a reading
// offers a pairing rule as it lists the folder. The scan, the checks before
// and after a step, the put-back and the trash all read folders here.
#pragma once

#include "folder.h"
#include "identity.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace pairsweep {

struct MatchRule;

// Failures that only say the entry is not (or no longer) there to be used.
bool meansAbsent(int error);

// A folder's entries as one reading gave them, "." and ".." left out. The
// names sit in one block, each followed by a NUL.
struct Contents {
    struct Item {
        std::size_t name;  // offset in names
        std::size_t length;
        unsigned char type;  // DT_REG, DT_DIR, …; DT_UNKNOWN where the file system does not say
        ino_t inode;         // as the folder's stream reports it
    };
    std::string names;
    std::vector<Item> items;
    // Why the reading ended before the folder's end, or 0: only a reading
    // with 0 here holds every entry.
    int error = 0;

    std::string_view name(const Item& item) const { return {names.data() + item.name, item.length}; }
    const char* cName(const Item& item) const { return names.data() + item.name; }
};

// Reads the open folder's entries in one pass.
Contents readContents(Folder& folder);
// Reads the entries of the folder the descriptor holds, in a pass of its own,
// which leaves the descriptor as it is.
Contents readContents(int folderFd);

// An entry's own status and, for a link, its target's.
struct Status {
    struct stat own {};
    struct stat followed {};
};

// The status of the named entry of the folder; false when it is not there,
// with error set (where it is still 0) when the reason is more than that.
bool statusOf(int folderFd, const char* name, Status& status, int& error);
bool followedStatusOf(int folderFd, const char* name, struct stat& status, int& error);

// An entry whose type the reading tells, and that is no link.
bool typeKnown(unsigned char type);

// Each file a rule lists, with the entry that justifies it.
struct Match {
    std::size_t item;
    Status status;
    // The entry of the listing that is its companion (pairs), or npos when
    // it was looked up through the file system (the companion rule).
    std::size_t companion = std::string::npos;
    bool sidecar = false;    // an orphan's sidecar file
    std::string rawEndings;  // pairs: every RAW file's ending, each behind a "/"
};

// What one reading of a folder offers a rule as it lists the folder: the
// entries, lookups relative to the folder, the files listed so far, and the
// first error met that leaves the reading in doubt.
class Listing {
public:
    using Item = Contents::Item;

    Listing(int folder, const Contents& entries, const MatchRule& pairing)
        : fd(folder)
        , contents(entries)
        , rule(pairing)
    {
    }

    const int fd;
    const Contents& contents;
    const MatchRule& rule;
    std::vector<Match> matches;
    int error = 0;

    std::string_view name(const Item& item) const { return contents.name(item); }

    // The entry of the listing with that name, if any.
    const Item* itemNamed(std::string_view name);

    bool statusOf(const Item& item, Status& status);
    bool followedStatusOf(const char* name, struct stat& status);

    // The status of a regular file, or of the regular file a link leads to;
    // an entry of another known type is none, at no cost.
    bool regularFile(const Item& item, Status& status);

    // Whether another entry of the listing, known by its type alone, is the
    // file of that status under another name: only a hard link can be, and
    // only when the reading's inode number says it may is a lookup spent.
    bool sameFileUnderAnotherName(const Item& other, const struct stat& file);

    // Whether an entry is a RAW file beside the JPEG file of that status, and
    // not the JPEG file itself under another name.
    bool isRawFileBeside(const Item& raw, const Status& jpegStatus);

private:
    std::vector<std::pair<std::string_view, std::size_t>> byName_;
};

}  // namespace pairsweep
