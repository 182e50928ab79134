// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// A small ext4 file system on a loop device, mounted for a test: another
// mount than the one the home folder is on; and a bind mount of a folder.
// Root only.
#pragma once

#include "temptree.h"

#include <string>

namespace pairsweep::testing {

class LoopDisk {
public:
    // options: further mount options, comma-separated, as mount -o takes them.
    explicit LoopDisk(const std::string& options = {});
    ~LoopDisk();
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    // False where no disk can be mounted here; whyNot() then says why.
    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    // The mounted disk's top folder.
    std::string root() const { return scratch_.path("disk"); }
    // Mounts the disk again with these options ("ro"); false when that failed.
    bool remount(const std::string& options) const;

private:
    TempTree scratch_;
    bool mounted_ = false;
    std::string whyNot_;
};

// A folder mounted once more at a new folder of its own.
class BindMount {
public:
    explicit BindMount(const std::string& folder);
    ~BindMount();
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    // Where the folder is seen again.
    std::string root() const { return scratch_.path("bound"); }

private:
    TempTree scratch_;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace pairsweep::testing
