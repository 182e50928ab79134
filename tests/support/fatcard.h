// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// A camera card: a small FAT or exFAT image made and mounted through FUSE
// (fusefat, exfat-fuse), as a card reader shows it. Names are found in any
// case there, and the FUSE driver hands out inode numbers by lookup, one per
// spelling of a name, and new ones once the kernel forgot an entry.
#pragma once

#include "temptree.h"

#include <string>
#include <vector>

#include <sys/types.h>

namespace pairsweep::testing {

// Runs a program (found along PATH) with its arguments, output discarded;
// true when it ran and exited with 0.
bool runProgram(const std::vector<std::string>& command);

enum class CardFormat { Fat, Exfat };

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

    // False where the card cannot be made here (not root, no FUSE, no
    // dosfstools and fusefat, or exfatprogs and exfat-fuse); whyNot() then
    // says why.
    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }

    // The mounted card's top folder, without a trailing "/".
    std::string root() const { return scratch_.path("card"); }
    void folder(const std::string& relative) const;
    // A file of that size, last modified at that time (seconds since 1970;
    // the card keeps even seconds).
    void file(const std::string& relative, std::size_t size = 0, long modified = 1577836800) const;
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

    CardFormat format_;
    TempTree scratch_;
    int cards_ = 0;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace pairsweep::testing
