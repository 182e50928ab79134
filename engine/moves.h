// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Moving an entry from one open folder to another without ever putting it
// over another file, on every file system. renameat2(RENAME_NOREPLACE)
// promises that in one call; where a file system refuses it (the FUSE
// drivers of camera cards), a name is claimed first in a way that cannot
// replace anything, never merely found free and then renamed onto.
#pragma once

#include "folder.h"

#include <functional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace pairsweep {

// Moves an entry to a name that only a program claiming names first may
// take: inside this program's own private folder, or a trash name whose
// record this program holds. Where the no-replace rename is refused, the
// name is reserved (an empty file made with O_CREAT | O_EXCL, or a folder)
// and the entry renamed over the reservation. 0, or the errno value: EEXIST
// when the name is taken, and then nothing has moved.
int moveToOwnName(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName);

// Moves an entry into a private folder of this pass's own, which no other
// program makes names in: where the no-replace rename is refused, the name
// is looked up first and the entry renamed only while none has it. 0, or the
// errno value: EEXIST when the name is taken (a file listed twice, withdrawn
// once already), and then nothing has moved.
int moveIntoPrivateFolder(int fromFolder, const std::string& fromName, int privateFolder, const std::string& toName);

// Moves an entry back under a name that any program may take meanwhile: its
// own name in the user's folder. Where the no-replace rename is refused, a
// hard link is made under the name and the old one removed; where no link is
// made (a file system without them, a driver that fails the call), the file
// is written anew under the name, claimed with O_CREAT | O_EXCL: its bytes,
// permissions and times copied, made
// durable and checked, and only then the entry it came from removed (a
// symbolic link is made anew). A copy made before that was whole but for the
// removal of the entry it came from (the program killed, the card pulled) is
// finished. 0, or the errno value: EEXIST when the name was taken, or
// kCutShortCopy when it holds the first bytes of the entry only; then the
// entry is still where it was. kBackWithCopyAside when the file is back
// under its name (a copy whole, or a link) and the entry it came from could
// not be removed.
int moveBack(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName);

// Removes the named entry of an open folder: 0 or errno. A share's driver
// that keeps a file busy a moment after its last descriptor closed is asked
// again for up to a second.
int removeEntry(int folder, const std::string& name);

// Removes the named entry only while it is the file of that status, read
// through a descriptor the caller holds: never another program's file that
// took the name meanwhile. False when it is not, or could not be removed.
bool removeOwn(int folder, const std::string& name, const struct stat& own);

// Whether the named entry is a claim this program left behind, its own
// mark and nothing else.
bool isClaim(int folder, const std::string& name);
// Removes the named entry only while it is such a claim.
bool removeClaim(int folder, const std::string& name);

// Makes an entry under a name of the prefix and a random part that no entry
// has: make() is asked with each name in turn until it answers a descriptor,
// or fails with another error than EEXIST (in errno). The descriptor, or -1.
int makeUnderFreshName(std::string_view prefix, std::string& name, const std::function<int(const std::string&)>& make);

}  // namespace pairsweep
