// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// A small ext4 file system on a loop device, mounted for a test: another
// mount than the one the home folder is on. Root only.
#pragma once

#include "temptree.h"

#include <string>

namespace pairsweep::testing {

class LoopDisk {
public:
    LoopDisk();
    ~LoopDisk();
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    // False where no disk can be mounted here; whyNot() then says why.
    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    // The mounted disk's top folder.
    std::string root() const { return scratch_.path("disk"); }

private:
    TempTree scratch_;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace pairsweep::testing
