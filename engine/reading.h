// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// One reading of a folder: its entries as one pass over them gave them, the
// status of an entry looked up relative to the folder, and what a reading
// offers a pairing rule as it lists the folder. The scan, the checks before
// and after a step, the put-back and the trash all read folders here.
#pragma once

#include "folder.h"
#include "identity.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace pairsweep {

struct MatchRule;

// Threads that make lookups for the folders a scan reads, for as long as the
// scan lives: a FUSE driver or a server answers many lookups in flight at
// once about as fast as one, so that the count in flight, not the count
// made, sets the pace there. Its threads start at its first batch.
class LookupPool {
public:
    LookupPool();
    ~LookupPool();
    LookupPool(const LookupPool&) = delete;
    LookupPool& operator=(const LookupPool&) = delete;

    // Runs work for each of 0 to count - 1, on the calling thread and on the
    // pool's threads at once; returns once all have run.
    void run(std::size_t count, const std::function<void(std::size_t)>& work);

private:
    static constexpr std::size_t kThreads = 32;
    struct Batch;
    void start();
    void serve();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<Batch>> batches_;
    std::vector<std::thread> threads_;
    bool started_ = false;
    bool stopping_ = false;
};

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
    bool isRawFileBeside(const Item& raw, const Item& jpeg, const Status& jpegStatus);

    // Whether the named entry, found with that status (links followed), is
    // the file of the other entry after all, although the two statuses show
    // two numbers. A driver that forgot the file between the two lookups
    // (kernel entries dropped on a FUSE mount) hands out a new number for it
    // at the next: the file is then held open while the name is looked up
    // again, so that its number stands. Only statuses alike in everything
    // but the number are asked about again, as a link's always are.
    bool isTheFileAfterAll(const char* name, const struct stat& found, const Item& file, const struct stat& fileStatus);

    // Looks up at once, many at a time, what the rule will look up as it
    // lists the folder, and the own status of these entries besides: on a
    // medium where each lookup waits on another process or on a disk, one
    // after the other they would add up. Each answer stands in for the same
    // lookup made later in this listing, and only for that.
    void lookUpAhead(const std::vector<std::size_t>& alsoItems, LookupPool& pool);
    // An entry's own status, a link not followed, as statusOf() would give
    // it (an answer looked up ahead where there is one).
    bool ownStatusOf(const Item& item, struct stat& status);

private:
    // What a lookup made ahead gave, by name.
    struct Looked {
        bool own = false;       // the own status was looked up
        bool followed = false;  // the status with a link followed was
        int ownError = 0;
        int followedError = 0;
        Status status;
    };
    // The status of the named entry, a link followed or not: 0 or errno.
    int lookUp(const char* name, bool follow, struct stat& status) const;

    // Answers as though every entry looked up were a regular file, and
    // records the lookup instead of making it: what a rule asks while it
    // lists a folder is the plan of what to look up ahead.
    bool planning_ = false;
    struct Planned {
        std::string name;
        bool followed;  // the status with a link followed, else the own status (and the followed one for a link)
    };
    const Looked* lookedUp(std::string_view name) const;
    std::vector<Planned> planned_;
    std::unordered_map<std::string, Looked> looked_;
    std::vector<std::pair<std::string_view, std::size_t>> byName_;
};

}  // namespace pairsweep
