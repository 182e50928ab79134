// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// What "the same file" and "the same folder" mean: the program knows a file
// or a folder again only by what the file system that holds it keeps, which
// it asks once for each folder it opens. Every check of sameness asks here.
#pragma once

#include "descriptor.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace pairsweep {

// What a mounted file system keeps of its files.
struct Keeping {
    // An inode number lasts as long as its file: ext4, btrfs, xfs, tmpfs,
    // NFS. FAT and exFAT keep none; their drivers, the kernel's and the FUSE
    // ones alike, hand out a new number each time an entry is read in again
    // after the kernel let it go, and what stands behind any other FUSE
    // mount or an SMB share is not known. There a file is known by its place
    // and its status, never by its number.
    bool numbers = true;
    // A rename within it keeps the file's modification time. FAT through
    // FUSE stamps a moved entry with the time of the move.
    bool timesOnMove = true;
    // Not kept but known with it: each call on it waits on another process
    // (a FUSE driver, a server), so that many calls are best kept in flight
    // at once.
    bool roundTrips = false;
    // Where numbers are not kept: a file held keeps the number it has, and
    // no other file is given it meanwhile, since nothing but the driver of
    // this mount writes the medium, a block device it holds (a card or a
    // drive through a FUSE driver of a device: fuseblk). Behind a share, a
    // server or another machine may put another file under a number at any
    // moment.
    bool heldNumbers = false;
    bool operator==(const Keeping&) const = default;
};

// What the file system of the open file or folder keeps; where that cannot
// be asked, the least (no numbers, no times on a move).
Keeping keepingOf(int fd);
// What a file system of this type (statfs's f_type) keeps.
Keeping keepingOfType(unsigned long type);

// Which folder the file system means: its device, and its inode number
// where the mount keeps numbers; where it keeps none, a digest of the path
// the scan reached it by, which is then always taken again with no link on
// the way below the folder the scan started from.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// The identity of the folder of this status, reached by this path on a
// mount that keeps this.
FolderIdentity folderIdentity(const struct stat& status, const Keeping& keeping, std::string_view path);

// Whether two identities name the same folder.
bool sameFolder(const FolderIdentity& a, const FolderIdentity& b);

// An entry's own status, a link not followed: a removal acts only on an entry
// that still shows all of it that its file system keeps.
struct EntryStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::uint32_t modifiedNanoseconds = 0;
    std::uint32_t type = 0;  // st_mode & S_IFMT
    // A digest of the time its status last changed, which no program can
    // set: a copy that kept the size and modification time of a file it
    // replaced, under an inode number the file system gave out again, still
    // differs here.
    std::uint32_t changed = 0;
    bool operator==(const EntryStamp&) const = default;
};

EntryStamp stampOf(const struct stat& status);

// Whether an entry of a folder still shows the file it showed when the stamp
// was taken, perhaps long ago: the same type, size and modification time,
// and where the mount keeps numbers, the same inode and status change. Where
// it keeps none, the name within the very folder stands for the number.
bool sameFile(const EntryStamp& then, const EntryStamp& now, const Keeping& keeping);

// Whether what arrived where a move took an entry is the file the stamp was
// taken of before it: as sameFile(), but for the time of the status change,
// which is the move's own, and the modification time where a move stamps
// it.
bool sameFileMoved(const EntryStamp& then, const EntryStamp& moved, const Keeping& keeping);

// Whether two statuses read a moment apart, both while the files were in
// use, show one file under two names: a hard link, or a link and its
// target. Numbers are compared here on every file system, as none hands out
// a number while another file in use has it.
bool sameObject(const struct stat& a, const struct stat& b);
bool sameObject(const EntryStamp& a, const EntryStamp& b);

// Whether the inode number a folder's reading gave for an entry may be that
// of the file of this status, so that a lookup is worth spending to know:
// FUSE file systems answer all ones there, some others 0, and those say
// nothing.
bool readInodeMayBe(ino_t readInode, const struct stat& file);

// Where a mount keeps no numbers, the entry about to leave its name, held
// open (O_PATH, which opens nothing the file system's driver sees) from its
// check right before its step until its proof: the driver keeps its number
// meanwhile, so that what moved can be told to be that very file. Where the
// mount keeps numbers, nothing is held and the numbers tell.
class EntryPin {
public:
    // Holds the named entry of the open folder where the mount keeps no
    // numbers: 0, or why it could not be held (errno).
    int hold(int folderFd, const std::string& name, const Keeping& keeping);
    void release();
    bool holds() const { return held_.isOpen(); }
    // The status of the entry held.
    const struct stat& status() const { return status_; }
    // Whether what arrived where the entry was moved is the entry held;
    // always, when none is held.
    bool isWhatMoved(const struct stat& moved) const;

private:
    Descriptor held_;
    struct stat status_ {};
};

}  // namespace pairsweep
