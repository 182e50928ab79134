// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "listedfiles.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace pairsweep {

// Keeps a long list of files in little memory: fixed-size entries in blocks, with names packed end
// to end in blocks of their own. append() stores the name first and puts its 32-bit offset into
// the entry, beside a word that packs folder index, device flag and file type; at() undoes this
// packing. Folders are shared by the files appended in a row from them. Removing files moves the
// entries but leaves names and folders in place, so offsets and indexes stay valid until clear().
std::uint32_t ListedFiles::Names::add(std::string_view name)
{
    // One byte of length for the names of every day, two for longer ones.
    const std::size_t lengthBytes = name.size() < 0x80 ? 1 : 2;
    const std::size_t needed = lengthBytes + name.size();
    // The length has 15 bits, as the top bit of the first byte marks the two-byte form. The limit
    // covers all that append() stores with the name.
    if (name.size() >= 0x8000)
        throw std::length_error("a name longer than any file system allows");
    // A record never runs across two blocks, so at() can return one unbroken view; the rest of the
    // old block stays unused.
    if (blocks_.empty() || used_ + needed > kBlockSize) {
        // Keeps each offset within the 32 bits returned.
        if (blocks_.size() >= (std::size_t{1} << 32) / kBlockSize)
            throw std::length_error("more names than the list can hold");
        blocks_.push_back(std::make_unique<char[]>(kBlockSize));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    if (lengthBytes == 1) {
        at[0] = static_cast<char>(name.size());
    } else {
        // A length of 300 (0x12C) is written as 0x81, 0x2C, and at() reads back 0x01 << 8 | 0x2C =
        // 300.
        at[0] = static_cast<char>(0x80 | (name.size() >> 8));
        at[1] = static_cast<char>(name.size() & 0xFF);
    }
    std::memcpy(at + lengthBytes, name.data(), name.size());
    const std::size_t offset = (blocks_.size() - 1) * kBlockSize + used_;
    used_ += needed;
    return static_cast<std::uint32_t>(offset);
}

std::string_view ListedFiles::Names::at(std::uint32_t offset) const
{
    // Read as unsigned, since a signed char would always be below 0x80. The offset must come from
    // add(); it is not checked here.
    const auto* at = reinterpret_cast<const unsigned char*>(blocks_[offset / kBlockSize].get() + offset % kBlockSize);
    if (at[0] < 0x80)
        return {reinterpret_cast<const char*>(at + 1), at[0]};
    return {reinterpret_cast<const char*>(at + 2), static_cast<std::size_t>((at[0] & 0x7F) << 8 | at[1])};
}

void ListedFiles::append(const std::shared_ptr<const ScannedFolder>& folder, const FoundFile& file)
{
    // Only the last folder is compared, by pointer: a folder that comes up again after another one
    // gets a second index.
    if (folders_.empty() || folders_.back() != folder) {
        if (folders_.size() >= (std::size_t{1} << (32 - kFolderShift)))
            throw std::length_error("more folders than the list can hold");
        folders_.push_back(folder);
    }
    // Also true for an empty list (0 == 0), which gets its first block here.
    if (size_ == entries_.size() * kEntriesPerBlock)
        entries_.push_back(std::make_unique<Entry[]>(kEntriesPerBlock));
    const EntryStamp& stamp = file.stamp;
    // The RAW files' endings follow the name behind a NUL, which no name
    // holds; a device of its own goes before the name.
    std::string stored;
    const bool ownDevice = stamp.device != folder->identity.device;
    if (ownDevice)
        stored.append(reinterpret_cast<const char*>(&stamp.device), sizeof stamp.device);
    stored += file.systemName;
    if (!file.rawEndings.empty())
        stored.append(1, '\0').append(file.rawEndings);
    const std::uint32_t name = names_.add(stored);
    // The name's offset serves as the key because each append gets its own and it stays the same
    // when removeMarked() moves the entry.
    if (file.contentAtScan)
        contentAtScan_.emplace(name, *file.contentAtScan);
    // The type loses its 12 empty low bits: a regular file's 0x8000 is kept as 8, and at() shifts
    // it back.
    entry(size_) = {stamp.inode,
                    stamp.size,
                    stamp.modifiedSeconds,
                    stamp.modifiedNanoseconds,
                    stamp.changed,
                    static_cast<std::uint32_t>(folders_.size() - 1) << kFolderShift | (ownDevice ? kOwnDevice : 0)
                        | (stamp.type >> 12),
                    name};
    // Counted last, so that an exception thrown above leaves no half-written entry in the list.
    ++size_;
}

const char* ListedFiles::listedKind() const
{
    // The first folder answers for the whole list, even after all its files were removed, since
    // only clear() drops folders.
    return folders_.empty() ? "JPEG" : folders_.front()->rule->listedKind();
}

ListedFiles::File ListedFiles::at(std::size_t position) const
{
    if (position >= size_)
        throw std::out_of_range("no listed file at this position");
    const Entry& listed = entry(position);
    const ScannedFolder& folder = *folders_[listed.folderAndType >> kFolderShift];
    std::string_view stored = names_.at(listed.name);
    std::uint64_t device = folder.identity.device;
    if (listed.folderAndType & kOwnDevice) {
        // Copied bytewise, as the name's bytes need not be aligned for a 64-bit number. It must
        // come off before the search for the NUL below, because the device's own bytes may hold
        // zeros.
        std::memcpy(&device, stored.data(), sizeof device);
        stored.remove_prefix(sizeof device);
    }
    const EntryStamp stamp{device,
                           listed.inode,
                           listed.size,
                           listed.modifiedSeconds,
                           listed.modifiedNanoseconds,
                           (listed.folderAndType & ((1u << kTypeBits) - 1)) << 12,
                           listed.changed};
    std::optional<ContentDigest> content;
    if (!contentAtScan_.empty())
        if (const auto at = contentAtScan_.find(listed.name); at != contentAtScan_.end())
            content = at->second;
    const std::size_t end = stored.find('\0');
    if (end == std::string_view::npos)
        return {folder, stored, stamp, {}, content};
    return {folder, stored.substr(0, end), stamp, stored.substr(end + 1), content};
}

void ListedFiles::restamp(std::size_t position, const EntryStamp& stamp)
{
    if (position >= size_)
        throw std::out_of_range("no listed file at this position");
    // A file back under its name is on its folder's device as before; one
    // that is not stays known as listed, which no file matches.
    if (stamp.device != at(position).stamp.device)
        return;
    Entry& listed = entry(position);
    listed.inode = stamp.inode;
    listed.size = stamp.size;
    listed.modifiedSeconds = stamp.modifiedSeconds;
    listed.modifiedNanoseconds = stamp.modifiedNanoseconds;
    listed.changed = stamp.changed;
    // Only the type bits are replaced; folder index and device flag stay, which is right because
    // the device was found unchanged above.
    listed.folderAndType = (listed.folderAndType & ~((1u << kTypeBits) - 1)) | (stamp.type >> 12);
}

std::string ListedFiles::systemPath(std::size_t position) const
{
    const File file = at(position);
    // Joined without a separator, so the folder's systemPath has to bring its own.
    return file.folder.systemPath + std::string(file.systemName);
}

void ListedFiles::shrinkTo(std::size_t size)
{
    size_ = size;
    // Rounds up to whole blocks: with 4 entries to a block, 5 entries need (5 + 3) / 4 = 2. The
    // size must not exceed the present one, or the new blocks would be null.
    entries_.resize((size + kEntriesPerBlock - 1) / kEntriesPerBlock);
}

void ListedFiles::removeMarked(const std::vector<bool>& marked)
{
    std::size_t kept = 0;
    // kept never passes position, so no entry is overwritten before it is read, and the order
    // stays. Positions past the end of marked count as unmarked; those taken before this call may
    // now mean other files.
    for (std::size_t position = 0; position < size_; ++position)
        if (position >= marked.size() || !marked[position])
            entry(kept++) = entry(position);
    shrinkTo(kept);
}

void ListedFiles::clear()
{
    entries_.clear();
    entries_.shrink_to_fit();
    size_ = 0;
    folders_.clear();
    folders_.shrink_to_fit();
    names_.clear();
    contentAtScan_.clear();
}

}  // namespace pairsweep
