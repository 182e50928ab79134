// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The one directory walker of the engine: an open folder that is read once,
// entered relative to its parent, never through a symbolic link.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include <dirent.h>

namespace pairsweep {

// Which folder the file system means, whatever path reaches it.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// The identity of the folder that a path names now, links followed; empty
// when there is none.
FolderIdentity identityOfFolder(const std::string& systemPath);

// One entry of the file list: the full path as listed and the identity of the
// folder it was read from, so that a later pass acts on that folder only.
struct ListedFile {
    std::string path;  // UTF-8
    FolderIdentity folder;
    // The file system's own bytes for the path, kept only where converting
    // path back would not give them: in a locale of another encoding, a name
    // that the encoding cannot read passes into path unconverted and could
    // come back as another name. Empty when the conversion gives them.
    std::string systemPath{};
    bool operator==(const ListedFile&) const = default;
};

// The entry of a file named systemName in a folder: its path is the folder's
// UTF-8 path and the name converted.
ListedFile listedFile(const std::string& folderPath, const std::string& systemFolderPath, const std::string& systemName,
                      FolderIdentity folder);

// The path of the listed file as the file system knows it.
std::string systemPathOf(const ListedFile& file);

// Paths of this length or more in the system's encoding are refused by the
// system, so nothing that long is listed or entered.
inline constexpr std::size_t kPathLimit = PATH_MAX;
inline bool fitsPathLimit(const std::string& systemPath)
{
    return systemPath.size() < kPathLimit;
}

// One entry as the directory stream gives it.
struct FolderEntry {
    const char* name;    // system bytes, valid until the next call of nextEntry()
    unsigned char type;  // DT_REG, DT_DIR, DT_LNK, …; DT_UNKNOWN when the file system does not say
};

// An open folder: its descriptor, its identity and one pass over its entries.
// Owns the descriptor and, while the entries are being read, a directory
// stream; cannot be copied, so both are released on every exit, an exception
// included.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;

    // The folder a path names, links along the path followed: a folder the
    // user names may well be reached through one.
    static Folder open(const std::string& systemPath);
    // The subfolder of that name, opened relative to this folder and refused
    // when the name is a symbolic link or not a folder.
    Folder openSubfolder(const char* systemName) const;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const FolderIdentity& identity() const { return identity_; }

    // The next entry, "." and ".." included; false at the end, on a read
    // error, or when the folder is not open. There is one pass: the stream
    // and its buffer are let go at its end.
    bool nextEntry(FolderEntry& entry);

private:
    explicit Folder(int fd);
    void release();

    int fd_ = -1;
    DIR* stream_ = nullptr;  // from the first nextEntry() to the end of the pass
    FolderIdentity identity_;
    bool readToEnd_ = false;
};

}  // namespace pairsweep
