// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// An open folder, read once, and what the program records of the entries it
// finds there so that it can tell later whether they are still the same.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

namespace pairsweep {

// Which folder or file the file system means, whatever path reaches it.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

FolderIdentity identityOf(const struct stat& status);

// An entry's own status, a link not followed: a removal acts only on an entry
// that still shows all of it.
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

// Paths of this length or more in the system's encoding are refused by the
// system, so nothing that long is listed or entered.
inline constexpr std::size_t kPathLimit = PATH_MAX;
inline bool fitsPathLimit(std::size_t systemPathLength)
{
    return systemPathLength < kPathLimit;
}

// Raises the soft limit of open files to the hard one, so that a scan of a
// wide tree is not held back by a limit kept low for old programs. Answers
// the soft limit now in force.
std::size_t raiseOpenFileLimit();

// One entry as the directory stream gives it.
struct FolderEntry {
    const char* name;    // system bytes, valid until the next call of nextEntry()
    unsigned char type;  // DT_REG, DT_DIR, DT_LNK, …; DT_UNKNOWN when the file system does not say
    ino_t inode;         // as the stream reports it, which need not be the status's
};

// An open folder: its descriptor, its identity and one pass over its entries.
// Owns the descriptor; cannot be copied, so it is released on every exit, an
// exception included.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;

    // The folder a path names, links along the path followed: a folder the
    // user names may well be reached through one. errno tells why it failed.
    static Folder open(const std::string& systemPath);
    // The folder at a path whose last component is no link and which is still
    // the folder of that identity; anything else fails, a folder of another
    // identity with kFolderReplaced in errno.
    static Folder openKnown(const std::string& systemPath, FolderIdentity expected);

    // The same folder opened once more, for a pass of its own over the
    // entries.
    Folder again() const;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const FolderIdentity& identity() const { return identity_; }

    // The next entry, "." and ".." included. False at the end of the pass, or
    // on a read error, which readError() then gives; there is one pass.
    bool nextEntry(FolderEntry& entry);
    int readError() const { return readError_; }

private:
    explicit Folder(int fd);
    void release();

    int fd_ = -1;
    DIR* stream_ = nullptr;  // owns fd_ once the entries are being read
    FolderIdentity identity_;
    bool readToEnd_ = false;
    int readError_ = 0;
};

// errno for a folder that was found replaced by another since it was seen.
inline constexpr int kFolderReplaced = -1;

// The system's message for an errno value, or for kFolderReplaced.
std::string errorText(int error);

}  // namespace pairsweep
