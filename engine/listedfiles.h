// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The files a scan lists, and the store that keeps them for a later removal:
// each folder once, and per file its name and what the removal checks.
#pragma once

#include "folder.h"
#include "matching.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pairsweep {

// A folder that a scan listed files from, as it was when it was read.
struct ScannedFolder {
    std::string systemPath;  // completed, ends in "/"
    FolderIdentity identity;
    std::shared_ptr<const MatchRule> rule;  // the reason its files were listed
    // The folder the scan started from, from which this one is reached
    // again with no link on the way; without one, by its path as it is.
    std::shared_ptr<const ScanRoot> root{};
    // What its file system keeps, as the scan found: not asked again.
    Keeping keeping{};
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

// Listed files kept in little room: 40 bytes a file beside its name, and each
// folder once. Positions are those of the listing.
class ListedFiles {
public:
    struct File {
        const ScannedFolder& folder;
        std::string_view systemName;
        EntryStamp stamp;
        // Where the rule named them at the scan: the endings that make the
        // names of its RAW files from the JPEG file's stem, each behind a "/".
        std::string_view rawEndings;
        // What it began with at the scan, where that was read (see FoundFile).
        std::optional<ContentDigest> contentAtScan{};
    };

    void append(const std::shared_ptr<const ScannedFolder>& folder, const FoundFile& file);
    std::size_t size() const { return size_; }
    // What the listed files are ("JPEG" or "RAW"), by the rule they were
    // listed for; "JPEG" while nothing is listed.
    const char* listedKind() const;
    bool empty() const { return size_ == 0; }
    File at(std::size_t position) const;
    // Files of one folder sit next to each other and share its index.
    std::size_t folderIndexAt(std::size_t position) const { return entry(position).folderAndType >> kFolderShift; }

    // The full path as the file system knows it: the bytes to open, and to
    // decode for the eye.
    std::string systemPath(std::size_t position) const;

    // The file at this position is now known by this status.
    void restamp(std::size_t position, const EntryStamp& stamp);
    // Removes the files at the marked positions in one pass, keeping the
    // order of the rest.
    void removeMarked(const std::vector<bool>& marked);
    void clear();

private:
    // An entry's stamp and where its folder and name are, packed: the type
    // takes the low 4 bits, then a bit that says its device is not its
    // folder's, then the folder's index. A file's device is its folder's
    // but where a file was mounted over it: that one device sits before its
    // name.
#pragma pack(push, 4)
    struct Entry {
        std::uint64_t inode;
        std::int64_t size;
        std::int64_t modifiedSeconds;
        std::uint32_t modifiedNanoseconds;
        std::uint32_t changed;
        std::uint32_t folderAndType;
        std::uint32_t name;  // where its length and its bytes start in names_
    };
#pragma pack(pop)
    static_assert(sizeof(Entry) == 40);
    static constexpr std::uint32_t kTypeBits = 4;
    static constexpr std::uint32_t kOwnDevice = 1u << kTypeBits;
    static constexpr std::uint32_t kFolderShift = kTypeBits + 1;

    // Names, each its length (one byte below 128, else two: a FUSE or an
    // exFAT name may be longer than 255 bytes) and its bytes, in blocks that
    // never move, so that the store grows without copying what it holds.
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

    // Entries in blocks of a fixed count, for the same reason.
    static constexpr std::size_t kEntriesPerBlock = 4096;
    Entry& entry(std::size_t position)
    {
        return entries_[position / kEntriesPerBlock][position % kEntriesPerBlock];
    }
    const Entry& entry(std::size_t position) const
    {
        return entries_[position / kEntriesPerBlock][position % kEntriesPerBlock];
    }
    void shrinkTo(std::size_t size);

    std::vector<std::shared_ptr<const ScannedFolder>> folders_;
    Names names_;
    // The few files whose first bytes were read at the scan, by where their
    // name is.
    std::unordered_map<std::uint32_t, ContentDigest> contentAtScan_;
    std::vector<std::unique_ptr<Entry[]>> entries_;
    std::size_t size_ = 0;
};

}  // namespace pairsweep
