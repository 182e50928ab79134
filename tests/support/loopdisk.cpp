// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "loopdisk.h"

#include "fatcard.h"

#include <unistd.h>

namespace pairsweep::testing {

// Both classes prepare a mount point in their own scratch tree and run system tools in order,
// where the first failure fills whyNot_ and ends the constructor. mounted_ turns true only after
// the last step, and the destructors unmount on it before the scratch tree, a member, is deleted.
LoopDisk::LoopDisk(const std::string& options)
{
    if (geteuid() != 0) {
        whyNot_ = "mounting a disk image needs root";
        return;
    }
    scratch_.sparseFile("disk.img", 4 << 20);
    scratch_.folder("disk");
    // -F makes mkfs.ext4 accept a regular file instead of a block device.
    if (!runProgram({"mkfs.ext4", "-q", "-F", "-b", "1024", scratch_.path("disk.img")})) {
        whyNot_ = "mkfs.ext4 could not make a disk image";
        return;
    }
    // Options "ro" become "loop,ro"; empty ones leave plain "loop", without a trailing comma.
    if (!runProgram({"mount", "-o", options.empty() ? "loop" : "loop," + options, scratch_.path("disk.img"), root()})) {
        whyNot_ = "no loop device could be mounted here";
        return;
    }
    mounted_ = true;
}

LoopDisk::~LoopDisk()
{
    if (mounted_)
        runProgram({"umount", root()});
}

bool LoopDisk::remount(const std::string& options) const
{
    return mounted_ && runProgram({"mount", "-o", "remount," + options, root()});
}

BindMount::BindMount(const std::string& folder)
{
    if (geteuid() != 0) {
        whyNot_ = "a bind mount needs root";
        return;
    }
    scratch_.folder("bound");
    if (!runProgram({"mount", "--bind", folder, root()})) {
        whyNot_ = "no bind mount could be made here";
        return;
    }
    mounted_ = true;
}

BindMount::~BindMount()
{
    if (mounted_)
        runProgram({"umount", root()});
}

}  // namespace pairsweep::testing
