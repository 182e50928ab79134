// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Which files of a folder are listed, and why: the rules that pair a JPEG
// file with its RAW file, read from one listing of the folder. The same rules
// decide again, right before a removal, whether the reason still holds.
#pragma once

#include "capture.h"
#include "folder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pairsweep {

// One way of pairing files, an object of its own in a file of its own (see
// rules/rule.h): how it lists a folder's entries, names the RAW files of a
// listed file, and checks a listed file again before and after its step.
class PairingRule;
const PairingRule* companionPairing();
class LookupPool;

// A pairing, with what it is asked for.
struct MatchRule {
    const PairingRule* pairing = companionPairing();  // never null
    std::vector<std::string> extensions;              // system bytes, without the dot
    // Pairs and orphans: JPEG names end in ".jpg" or ".jpeg" in any case,
    // and the extensions match in any case, instead of both exactly.
    bool ignoreCase = false;
    // Right before a JPEG file goes, its RAW file must be shown by the
    // capture data of both to hold the same shot; without it, only capture
    // data that disagrees keeps the JPEG file.
    bool provenPairsOnly = false;

    bool operator==(const MatchRule&) const = default;

    // JPEG files named "*.jpg" in lower case, with the one extension's
    // companion looked up through the file system, which decides whether
    // case matters.
    static MatchRule companion(std::string systemExtension);
    // JPEG files beside a RAW file of the same stem with one of the
    // extensions, names compared as the folder lists them.
    static MatchRule pairs(std::vector<std::string> systemExtensions, bool ignoreCase);
    // RAW files beside which no JPEG file lies, in folders that hold one.
    static MatchRule orphans(std::vector<std::string> systemExtensions, bool ignoreCase);

    // "JPEG" or "RAW": what the listed files are, in every text about them.
    const char* listedKind() const;
    // Whether the listed files are JPEG files; else RAW files.
    bool listsJpegFiles() const;
    // Whether the headers of a listed file (and its RAW files') are read
    // before its step: those of JPEG files are; a RAW file is looked at by
    // its status alone.
    bool readsHeaders() const;
    // Whether a listed file is an orphan's sidecar file, listed to go with it.
    bool isSidecar(std::string_view systemName) const;
};

// A subfolder to enter: a real folder, not hidden, not a link.
struct Subfolder {
    std::string systemName;
    FolderIdentity identity;
    Keeping keeping;  // what its file system keeps
};

// A file the rule lists.
struct FoundFile {
    std::string systemName;
    EntryStamp stamp;      // the entry's own status
    std::int64_t size;     // its size, a link followed
    bool sidecar = false;  // an orphan's sidecar file, listed to go with it
    // Pairs: the endings that make its RAW files' names from its stem
    // (".NEF", or ".NEF/.dng" for two), as the folder listed them.
    std::string rawEndings{};
    // Where the mount keeps no numbers and the file was written within the
    // time its modification time tells apart, what it began with at the
    // scan: then nothing else tells it from a file of its size written in
    // its place in the same second.
    std::optional<ContentDigest> contentAtScan{};
};

// What one reading of a folder gives a scan.
struct FolderListing {
    std::shared_ptr<const MatchRule> rule;  // the rule the files were matched by
    FolderIdentity identity;                // of the folder read; empty when it could not be opened
    Keeping keeping;                        // what its file system keeps
    std::vector<FoundFile> found;           // in directory order
    std::vector<Subfolder> subfolders;      // in directory order
    int error = 0;                          // why the folder could not be read whole, or 0
    // The private folders of removal passes found here (names), which may
    // hold files that a stopped pass had taken from their names.
    std::vector<std::string> asideFolders;
    // What putting those back did: each file put back (its name, reason
    // empty), or left where it is (its path inside the folder, and why).
    std::vector<std::pair<std::string, std::string>> foundAside;
    // Under the companion rule: files whose names end in another spelling of
    // ".jpg" (".JPG", ".jpeg", …), which that rule never takes.
    std::size_t otherJpegNames = 0;

    std::size_t weight() const { return 1 + found.size() + subfolders.size(); }
};

// Reads the open folder at systemPath (completed, ends in "/") once: the files
// the rule lists, the subfolders to enter, and the private folders of removal
// passes; it changes nothing. A file whose path the system would refuse is
// left out, and the folder then counts as not read whole
// (ENAMETOOLONG); such a subfolder is kept, to fail when it is opened. A
// folder that could not be read to its end lists no orphans.
// Where the folder is on a medium whose every call waits on another process
// or on a disk, its statuses are looked up many at a time by the pool's
// threads, where one is given.
FolderListing listFolder(Folder& folder, const std::string& systemPath, std::shared_ptr<const MatchRule> rule,
                         LookupPool* lookups = nullptr);
inline FolderListing listFolder(Folder&& folder, const std::string& systemPath, std::shared_ptr<const MatchRule> rule,
                                LookupPool* lookups = nullptr)
{
    return listFolder(folder, systemPath, std::move(rule), lookups);
}

// The names of the RAW files that a listed JPEG file was listed for: the
// companion's name under the companion rule, the names the scan found under
// the camera rules (rawEndings, as listed). None for orphans.
std::vector<std::string> rawNamesOf(std::string_view systemName, std::string_view rawEndings, const MatchRule& rule);

}  // namespace pairsweep
