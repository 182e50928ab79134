// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The tests' reference model of a folder's entries: an enumeration under a
// name mask and an attribute filter, read the slow and plain way. The scan is
// checked against walks built on it.
#pragma once

#include "folder.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pairsweep::testing {

// Attribute bits of an enumerated entry; the values are those of the filter.
enum Attribute : int {
    ReadOnly = 1,
    Hidden = 2,
    SystemFile = 4,
    VolumeLabel = 8,  // never set
    Directory = 16,
    Archive = 32,  // always set
    SymbolicLink = 64,
};

// The filter values of the scan's two enumerations.
inline constexpr std::int32_t kJpegFilter = 47;
inline constexpr std::int32_t kSubfolderFilter = -1;

// One directory entry as an enumeration yields it.
struct Entry {
    std::string name;  // UTF-8, no folder part
    std::int64_t size = 0;
    int attributes = 0;
};

// "?" takes one byte, "*" any run of bytes; every other byte must be equal.
bool maskMatches(std::string_view mask, std::string_view name);

// The filter value with bits 1 and 32 added, cut to its low eight bits.
int effectiveFilter(std::int32_t filter);

// Walks one folder's entries under a name mask and an attribute filter.
// Owns its open folder: it is released by close() or on destruction,
// whichever comes first, so it cannot leak past an exception.
class Enumeration {
public:
    Enumeration() = default;
    Enumeration(const Enumeration&) = delete;
    Enumeration& operator=(const Enumeration&) = delete;
    Enumeration(Enumeration&&) = delete;
    Enumeration& operator=(Enumeration&&) = delete;

    // searchPath is a folder part followed by a mask, such as "/photos/*.jpg".
    // True when a first entry was found; it is then in entry().
    bool start(std::string_view searchPath, std::int32_t filter);
    // True when a further entry was found.
    bool next();
    // Releases the directory stream; harmless when nothing is open.
    void close();

    const Entry& entry() const { return entry_; }

    // The existence test for a path relative to the open folder; the same
    // answer as pathExists(folder part + relativePath), without resolving the
    // folder's own path again.
    bool existsInFolder(const std::string& relativePath) const;

private:
    Folder open_;
    std::string folder_;  // UTF-8, ends in "/" unless empty
    std::string mask_;
    int filter_ = 0;
    Entry entry_;
};

}  // namespace pairsweep::testing
