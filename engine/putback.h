// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// One removal pass per folder at a time, and what a stopped pass left aside:
// a pass holds each folder it removes files from, and the files a pass that
// was stopped in the middle of a step left in its private folder go back
// under their names by a step of their own, each one told.
#pragma once

#include "doubt.h"
#include "folder.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pairsweep {

// The names of the private folders the delete act withdraws files into.
inline constexpr std::string_view kAsidePrefix = ".pairsweep-aside-";

// Takes the lock by which a pass holds an open folder (its own, or its
// private folder), for as long as that descriptor stays open: 0 when taken,
// EWOULDBLOCK when another pass holds it, else why no lock could be had.
int holdFolder(int fd);
// Lets go of it before the descriptor closes.
void releaseFolder(int fd);
// Who holds the open folder whose lock another holds, as the line that
// leaves its files says it: "another Pairsweep pass is working here", or
// another program by its name and process where the kernel tells them.
std::string holderOf(int fd);

struct PutBack {
    std::vector<std::string> names;                         // put back under their names
    std::vector<std::pair<std::string, std::string>> left;  // "aside folder/name", and why it is still there
};

// Puts back, never over another file, the files in the private folders of an
// open folder that stopped passes left there (asideNames, as the folder's
// reading found them). Only while the folder and each private folder can be
// held: one that another pass holds, or that no lock can be taken on, is left
// as it is, and each file in it is told with the reason. A private folder
// left empty goes.
PutBack putBackAside(const Folder& folder, const std::vector<std::string>& asideNames);

}  // namespace pairsweep
