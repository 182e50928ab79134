// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "loopdisk.h"

#include "fatcard.h"

#include <unistd.h>

namespace pairsweep::testing {

LoopDisk::LoopDisk()
{
    if (geteuid() != 0) {
        whyNot_ = "mounting a disk image needs root";
        return;
    }
    scratch_.sparseFile("disk.img", 4 << 20);
    scratch_.folder("disk");
    if (!runProgram({"mkfs.ext4", "-q", "-F", "-b", "1024", scratch_.path("disk.img")})) {
        whyNot_ = "mkfs.ext4 could not make a disk image";
        return;
    }
    if (!runProgram({"mount", "-o", "loop", scratch_.path("disk.img"), root()})) {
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

}  // namespace pairsweep::testing
