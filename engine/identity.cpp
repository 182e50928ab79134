// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "identity.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace pairsweep {
namespace {

// Finds out which traits a mounted file system keeps and lets them decide which fields count when
// two files or folders are compared. keepingOf() asks the kernel about an open descriptor, and the
// Keeping it returns is handed to folderIdentity(), sameFile(), sameFileMoved() and
// EntryPin::hold(). Where inode numbers are not kept, a path digest stands in for a folder's
// number, and a pin holds an entry open across its move. The pin must be taken before the move and
// asked before its release.
constexpr unsigned long kFuse = 0x65735546;  // fuse and fuseblk alike
constexpr unsigned long kMsdos = 0x4d44;     // msdos and vfat
constexpr unsigned long kExfat = 0x2011BAB0;
constexpr unsigned long kCifs = 0xFF534D42;
constexpr unsigned long kSmb2 = 0xFE534D42;
constexpr unsigned long kNfs = 0x6969;

// Each step can be undone (a shift folded in, a product with an odd number), so different inputs
// give different results.
std::uint64_t mixed(std::uint64_t value)
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdu;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53u;
    value ^= value >> 33;
    return value;
}

// FNV-1a over the path's bytes, its trailing "/" left out, then mixed.
std::uint64_t placeDigest(std::string_view path)
{
    // "/a/b/" and "/a/b" give one digest; the size test keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    std::uint64_t digest = 0xcbf29ce484222325u;
    for (const char c : path) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
        // change the upper bits too.
        digest ^= static_cast<unsigned char>(c);
        digest *= 0x100000001b3u;
    }
    return mixed(digest);
}

}  // namespace

Keeping keepingOf(int fd)
{
    struct statfs system {};
    if (fstatfs(fd, &system) != 0)
        return {false, false, false};
    const auto type = static_cast<unsigned long>(system.f_type);
    Keeping keeping = keepingOfType(type);
    // A FUSE driver of a block device mounts it under the device's own
    // numbers; any other FUSE mount has a device number of its own, major 0.
    struct stat status {};
    // If fstat fails, heldNumbers keeps its default of false, as it does for every other type.
    if (type == kFuse && fstat(fd, &status) == 0)
        keeping.heldNumbers = major(status.st_dev) != 0;
    return keeping;
}

Keeping keepingOfType(unsigned long type)
{
    // The values are numbers, timesOnMove and roundTrips, in that order. A type not listed counts
    // as a local file system that keeps both numbers and times.
    switch (type) {
    case kFuse: return {false, false, true};
    case kMsdos:
    case kExfat: return {false, false, false};
    case kCifs:
    case kSmb2: return {false, true, true};
    case kNfs: return {true, true, true};
    default: return {true, true, false};
    }
}

FolderIdentity folderIdentity(const struct stat& status, const Keeping& keeping, std::string_view path)
{
    const auto device = static_cast<std::uint64_t>(status.st_dev);
    // A digest and an inode number share one field, so two identities compare meaningfully only
    // when both were made under the same Keeping.
    return {device, keeping.numbers ? static_cast<std::uint64_t>(status.st_ino) : placeDigest(path)};
}

bool sameFolder(const FolderIdentity& a, const FolderIdentity& b)
{
    return a.device == b.device && a.inode == b.inode;
}

EntryStamp stampOf(const struct stat& status)
{
    // Mixed so that any change of either part changes the digest.
    std::uint64_t changed = static_cast<std::uint64_t>(status.st_ctim.tv_sec) * 1000000007u
                            ^ static_cast<std::uint64_t>(status.st_ctim.tv_nsec);
    changed ^= changed >> 33;
    changed *= 0xff51afd7ed558ccdu;
    changed ^= changed >> 33;
    EntryStamp stamp;
    stamp.device = static_cast<std::uint64_t>(status.st_dev);
    stamp.inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.size = static_cast<std::int64_t>(status.st_size);
    stamp.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<std::uint32_t>(status.st_mtim.tv_nsec);
    stamp.type = static_cast<std::uint32_t>(status.st_mode & S_IFMT);
    // Only the low 32 bits stay; the last shift has folded the upper bits into them.
    stamp.changed = static_cast<std::uint32_t>(changed);
    return stamp;
}

bool sameFileMoved(const EntryStamp& then, const EntryStamp& moved, const Keeping& keeping)
{
    // With neither numbers nor times kept, only device, type and size are compared, which is why a
    // pin is held there as well.
    return moved.device == then.device && moved.type == then.type && moved.size == then.size
           && (!keeping.numbers || moved.inode == then.inode)
           && (!keeping.timesOnMove
               || (moved.modifiedSeconds == then.modifiedSeconds
                   && moved.modifiedNanoseconds == then.modifiedNanoseconds));
}

bool sameFile(const EntryStamp& then, const EntryStamp& now, const Keeping& keeping)
{
    return now.device == then.device && now.type == then.type && now.size == then.size
           && now.modifiedSeconds == then.modifiedSeconds && now.modifiedNanoseconds == then.modifiedNanoseconds
           && (!keeping.numbers || (now.inode == then.inode && now.changed == then.changed));
}

bool sameObject(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sameObject(const EntryStamp& a, const EntryStamp& b)
{
    return a.device == b.device && a.inode == b.inode;
}

bool readInodeMayBe(ino_t readInode, const struct stat& file)
{
    // All ones may come 32 bits wide or as wide as ino_t, and these differ where ino_t has 64
    // bits.
    const bool tells = readInode != 0 && readInode != static_cast<ino_t>(0xFFFFFFFF)
                       && readInode != static_cast<ino_t>(-1);
    return tells && readInode == file.st_ino;
}

int EntryPin::hold(int folderFd, const std::string& name, const Keeping& keeping)
{
    release();
    if (keeping.numbers)
        return 0;
    // With O_PATH, O_NOFOLLOW opens a symbolic link itself instead of failing on it.
    held_ = Descriptor(openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!held_.isOpen() || fstat(held_.get(), &status_) != 0) {
        // Saved first, since closing the descriptor in release() may overwrite errno.
        const int error = errno;
        release();
        return error;
    }
    return 0;
}

void EntryPin::release()
{
    held_.reset();
    status_ = {};
}

bool EntryPin::isWhatMoved(const struct stat& moved) const
{
    return !held_.isOpen() || sameObject(status_, moved);
}

}  // namespace pairsweep
