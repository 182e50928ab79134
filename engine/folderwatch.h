// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Tells which names appeared in a folder since a given moment, from the
// kernel's own record of changes made through this machine.
#pragma once

#include "descriptor.h"

#include <string>
#include <vector>

namespace pairsweep {

class FolderWatch {
public:
    // Starts recording the names created in, or moved into, the open folder.
    // Where the kernel cannot be asked (no inotify, no /proc, or its limits
    // reached), appeared() never answers that the record is whole.
    explicit FolderWatch(int folderFd);
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Adds the names that appeared since the last call, in order. False when
    // the record is not whole (its queue overflowed, the folder went, there
    // is no watch): the folder must then be read again to know.
    bool appeared(std::vector<std::string>& names);

private:
    Descriptor watch_;
};

}  // namespace pairsweep
