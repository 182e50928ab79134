// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// A camera card or a drive or share through its FUSE driver, as a
// photographer's desktop shows it: a small FAT or exFAT image (fusefat,
// exfat-fuse), an NTFS image (ntfs-3g), a folder served by an sshd of its own
// on 127.0.0.1 (sshfs), or one shared by a Samba server of its own on
// 127.0.0.1 (smbnetfs, rclone mount); or, beside them, a btrfs or xfs disk
// image through the kernel's own driver. Names may be found in any case there,
// and the driver hands out inode numbers by lookup, or from the path, and new
// ones once the kernel forgot an entry.
#pragma once

#include "temptree.h"

#include <string>
#include <vector>

#include <sys/types.h>

namespace pairsweep::testing {

// Runs a program (found along PATH) with its arguments, output discarded;
// true when it ran and exited with 0.
bool runProgram(const std::vector<std::string>& command);

enum class CardFormat { Fat, Exfat, Ntfs, Sshfs, Smbnetfs, Rclone, Btrfs, Xfs };

// "fat", "exfat", "ntfs", "sshfs", "smbnetfs", "rclone", "btrfs", "xfs": for
// test names.
std::string formatName(CardFormat format);
// A folder another machine serves, rather than a card or a drive: there is
// no card to swap, and its server may change files behind the driver.
bool isShare(CardFormat format);
// Whether a trash can be made at the top of the medium's mount: smbnetfs
// mounts the whole network, where no folder can be made.
bool offersTrash(CardFormat format);
// Whether a file comes back by a rename or a hard link on the medium, never
// by a copy: NTFS, sshfs through OpenSSH's extension, and the disks the
// kernel's own drivers keep (btrfs, xfs).
bool makesHardLinks(CardFormat format);
// Whether the medium's driver refuses a rename that promises never to replace
// a file (every FUSE driver): a name is claimed first there.
bool refusesNoReplace(CardFormat format);
// Why a test of a trash, of a copy back, or of a claimed name does not apply
// to the medium.
std::string noClaimOn(CardFormat format);
std::string noTrashOn(CardFormat format);
std::string noCopyBackOn(CardFormat format);

// The kernel lets go of the card's entries, as it does under memory
// pressure or after a large copy: the drivers number them anew when they
// are read in again. True once the folder shows another number.
bool forgetCardEntries(const std::string& folder);

class FatCard {
public:
    explicit FatCard(CardFormat format = CardFormat::Fat);
    ~FatCard();
    FatCard(const FatCard&) = delete;
    FatCard& operator=(const FatCard&) = delete;

    // False where the card cannot be made here (not root, no FUSE, the
    // programs it needs missing, or a server that would not start); whyNot()
    // then says why.
    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }

    // The mounted card's top folder, without a trailing "/".
    const std::string& root() const { return root_; }
    // Where a share's files are on its server's disk: changes made there
    // reach the share as another machine's would. Empty for a card.
    std::string serverPath(const std::string& relative) const;
    // A folder, and a file of that size, last modified at that time
    // (seconds since 1970; a FAT card keeps even seconds): on a share, made
    // on its server's disk.
    void folder(const std::string& relative) const;
    void file(const std::string& relative, std::size_t size = 0, long modified = 1577836800) const;
    // A file holding these bytes, made where file() makes one.
    void write(const std::string& relative, const std::string& bytes) const;
    // Takes the card out and puts a new, empty one in its place, as a user
    // swapping cards in a reader does. False when that failed.
    bool replaceByAnotherCard();
    // The FUSE driver's process, which a test may end to pull the card; 0
    // when it cannot be found.
    pid_t driver() const;
    // The same card put back in, after it was pulled. False when that failed.
    bool putBack();

private:
    bool mount(const std::string& imageName);
    bool unmount() const;
    std::string image() const;

    bool mountImage(const std::string& image);
    bool startServer(const std::string& exported);
    void stopServer();
    bool mountShare();

    CardFormat format_;
    TempTree scratch_;
    std::string root_;
    int cards_ = 0;
    bool mounted_ = false;
    std::string whyNot_;
    // A share's server: its process, the folder it serves, and for Samba the
    // lock that gives this process the one server on 127.0.0.1.
    pid_t server_ = 0;
    std::string exported_;
    int port_ = 0;
    int serverLock_ = -1;
};

}  // namespace pairsweep::testing
