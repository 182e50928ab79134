// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The files a scan lists, and the store that keeps them for a later removal:
// each folder once, and per file its name and what the removal checks.
#pragma once

#include "folder.h"
#include "matching.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pairsweep {

// A folder that a scan listed files from, as it was when it was read.
struct ScannedFolder {
    std::string systemPath;  // completed, ends in "/"
    // The path as the user reads it, UTF-8; kept only where converting
    // systemPath would not give it.
    std::string shownPath;
    FolderIdentity identity;
    std::shared_ptr<const MatchRule> rule;  // the reason its files were listed

    ScannedFolder(std::string systemPath, const std::string& path, FolderIdentity identity,
                  std::shared_ptr<const MatchRule> rule);
    std::string path() const;  // UTF-8, ends in "/"
};

// Where a scan puts the files it lists.
class FileSink {
public:
    virtual ~FileSink() = default;
    // The folder is the same object for all the files listed from it.
    virtual void append(const std::shared_ptr<const ScannedFolder>& folder, const FoundFile& file) = 0;
    // All files listed so far, as the status line counts them.
    virtual std::size_t count() const = 0;
};

// Listed files kept in little room: 48 bytes a file beside its name, and each
// folder once. Positions are those of the listing.
class ListedFiles {
public:
    struct File {
        const ScannedFolder& folder;
        std::string_view systemName;
        const EntryStamp& stamp;
    };

    void append(const std::shared_ptr<const ScannedFolder>& folder, const FoundFile& file);
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    File at(std::size_t position) const;
    // Files of one folder sit next to each other and share its index.
    std::size_t folderIndexAt(std::size_t position) const { return entries_[position].folder; }

    // The full path, UTF-8, for the user's eye and for opening.
    std::string path(std::size_t position) const;
    // The full path as the file system knows it.
    std::string systemPath(std::size_t position) const;

    // Removes the files at the marked positions in one pass, keeping the
    // order of the rest.
    void removeMarked(const std::vector<bool>& marked);
    // Removes the files at positions first to last, both included.
    void removeRange(std::size_t first, std::size_t last);
    void clear();

private:
    struct Entry {
        EntryStamp stamp;
        std::uint32_t folder;
        std::uint32_t name;  // where its length byte and its bytes start in names_
    };
    static_assert(sizeof(Entry) == 48);

    // Names, each a length byte and the name's bytes, in blocks that never
    // move, so that the store grows without copying what it holds.
    class Names {
    public:
        std::uint32_t add(std::string_view name);
        std::string_view at(std::uint32_t offset) const;
        void clear()
        {
            blocks_.clear();
            used_ = 0;
        }

    private:
        static constexpr std::size_t kBlockSize = std::size_t{1} << 16;
        std::vector<std::unique_ptr<char[]>> blocks_;
        std::size_t used_ = 0;  // in the last block
    };

    std::vector<std::shared_ptr<const ScannedFolder>> folders_;
    Names names_;
    // A deque grows by blocks as well, and is never copied to grow.
    std::deque<Entry> entries_;
};

}  // namespace pairsweep
