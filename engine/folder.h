// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// An open folder, read once, and what the program records of the entries it
// finds there so that it can tell later whether they are still the same.
#pragma once

#include "descriptor.h"
#include "identity.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

namespace pairsweep {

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

// Where an open file or folder is, as the kernel knows it: an absolute path
// with no link on the way; empty when it cannot say.
std::string realPathOf(int fd);

// The folder a scan started from: the path the user named it by, which may
// lead through links, and the path without links that the kernel knew it by
// then. Every folder of the scan is reached from there again, with no link
// on the way, by the scan and by a removal hours later alike.
struct ScanRoot {
    std::string systemPath;  // completed, ends in "/"
    std::string realPath;    // empty where the kernel could not say
};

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
    // The folder at a path a scan reached it by, still the folder of that
    // identity: from the very folder the scan started from, with no link on
    // the way (ELOOP where there is one). Without a root, links along the
    // path are followed. A folder of another identity fails with
    // kFolderReplaced in errno.
    static Folder openBelow(const std::string& systemPath, const ScanRoot* root, const FolderIdentity& expected,
                            const Keeping* keeping = nullptr);
    // The subfolder of that name of an open folder, still the folder of that
    // identity: opened below it, neither through a link nor out of it (ELOOP
    // where the name is a link now), by one lookup of the name where a path
    // from the root would look up every folder on the way. systemPath is
    // where the scan reached it, which a path too long for the system still
    // makes fail (ENAMETOOLONG), as any other way of opening it would.
    static Folder openChild(int parent, const std::string& systemName, const std::string& systemPath,
                            const FolderIdentity& expected, const Keeping* keeping = nullptr);

    // The same folder opened once more, for a pass of its own over the
    // entries.
    Folder again() const;
    // The folder an open descriptor holds, opened once more for a pass over
    // its entries, whatever the descriptor was opened for (a trash's folder,
    // a private folder). Its identity is that of its status alone.
    static Folder passOver(int fd);

    bool isOpen() const { return fd() >= 0; }
    int fd() const { return stream_ ? dirfd(stream_) : fd_.get(); }
    const FolderIdentity& identity() const { return identity_; }
    // What its file system keeps, asked once when it was opened.
    const Keeping& keeping() const { return keeping_; }

    // The next entry, "." and ".." included. False at the end of the pass, or
    // on a read error, which readError() then gives; there is one pass.
    bool nextEntry(FolderEntry& entry);
    int readError() const { return readError_; }

private:
    // Where what its file system keeps is known already for the device it
    // is expected on, it is not asked again.
    Folder(int fd, std::string_view systemPath, const FolderIdentity* expected = nullptr,
           const Keeping* keeping = nullptr);
    // The folder, or kFolderReplaced in errno where it is not the one expected.
    static Folder ifExpected(Folder folder, const FolderIdentity& expected);
    void release();

    Descriptor fd_;
    // Once the entries are being read, the stream has taken the descriptor
    // over: it closes it itself, so it is held here, not by a Descriptor.
    DIR* stream_ = nullptr;
    FolderIdentity identity_;
    Keeping keeping_;
    bool readToEnd_ = false;
    int readError_ = 0;
};

// errno for a folder that was found replaced by another since it was seen.
inline constexpr int kFolderReplaced = -1;
// errno for a name that holds the first bytes of a copy of a file moving
// back there, cut short (the program killed, the card pulled).
inline constexpr int kCutShortCopy = -2;
// errno for a file copied back whole under its name whose copy aside could
// not be removed after it: it is back, and the next scan of the folder
// removes the copy.
inline constexpr int kBackWithCopyAside = -3;
// errno for a name that holds an empty file, which a move back by copy
// claimed before it was stopped, or which a program is writing now: one
// left alone a while is taken as the copy's claim.
inline constexpr int kEmptyAtName = -4;

// The system's message for an errno value, or for kFolderReplaced.
std::string errorText(int error);

}  // namespace pairsweep
