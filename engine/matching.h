// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Which files of a folder are listed, and why: the rules that pair a JPEG
// file with its RAW file, read from one listing of the folder. The same rules
// decide again, right before a removal, whether the reason still holds.
#pragma once

#include "capture.h"
#include "descriptor.h"
#include "doubt.h"
#include "folder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pairsweep {

// One way of pairing files, an object of its own (see matching.cpp): how it
// lists a folder's entries, names the RAW files of a listed file, and checks
// a listed file again before and after its step.
class PairingRule;
const PairingRule* companionPairing();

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
    // Whether the listed files are JPEG files, whose headers (and their RAW
    // files') are read before their step; else RAW files, looked at by their
    // status alone.
    bool readsHeaders() const;
    // Whether a listed file is an orphan's sidecar file, listed to go with it.
    bool isSidecar(std::string_view systemName) const;
};

// The part of a JPEG name before ".jpg" (or, ignoring case, before ".jpg" or
// ".jpeg" in any case); nothing when the name is no JPEG name under that rule.
std::optional<std::string_view> jpegStem(std::string_view name, bool ignoreCase);

// The part of a RAW name before "." and one of the extensions; nothing when
// the name ends in none of them.
std::optional<std::string_view> rawStem(std::string_view name, const std::vector<std::string>& extensions,
                                        bool ignoreCase);

// A sidecar file of a RAW file: "NAME.NEF.xmp" or "NAME.xmp", the endings in
// any case, that the rule does not take for a RAW file itself.
bool isSidecarName(std::string_view name, const MatchRule& rule);

// A subfolder to enter: a real folder, not hidden, not a link.
struct Subfolder {
    std::string systemName;
    FolderIdentity identity;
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
};

// What one reading of a folder gives a scan.
struct FolderListing {
    std::shared_ptr<const MatchRule> rule;  // the rule the files were matched by
    FolderIdentity identity;                // of the folder read; empty when it could not be opened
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
FolderListing listFolder(Folder folder, const std::string& systemPath, std::shared_ptr<const MatchRule> rule);

// The names of the RAW files that a listed JPEG file was listed for: the
// companion's name under the companion rule, the names the scan found under
// the camera rules (rawEndings, as listed). None for orphans.
std::vector<std::string> rawNamesOf(std::string_view systemName, std::string_view rawEndings, const MatchRule& rule);

// What the headers of a JPEG file about to go and of one of its RAW files
// say of the pair: nothing when the JPEG file may go for all they tell, else
// why it stays. Every rule and every front end decides by this alone.
std::optional<Doubt> headersDoubt(const CapturedFile& jpeg, const CapturedFile& raw, const MatchRule& rule);

// What a rule checks again of the files of one folder, right before and
// after each one's step (see matching.cpp).
class RuleCheck;

// A listed folder, opened again to remove entries from it: asks the rule
// again for each entry, of the folder as it is then.
class Recheck {
public:
    // Makes whatever reading of the folder the rule needs (the JPEG names
    // beside orphans; the names, where a companion may be another spelling
    // of the file's own name), before any entry of the folder's run is
    // withdrawn.
    Recheck(const Folder& folder, const MatchRule& rule);
    Recheck(const Recheck&) = delete;
    Recheck& operator=(const Recheck&) = delete;
    ~Recheck();

    // Before the entry's step: whether it is still the file listed, with its
    // whole status, and what the headers, read before it, say. The first RAW
    // file that leaves no doubt is the one the step proves.
    std::optional<Doubt> beforeStep(std::string_view systemName, const EntryStamp& listed, const CapturedPair& headers,
                                    std::size_t& raw);
    // After the entry left its name: nothing when what left (its status read
    // where it went) is the file the scan listed, and the reason it was
    // listed for holds now; else why it must come back.
    std::optional<Doubt> prove(std::string_view systemName, const EntryStamp& listed, const struct stat& left,
                               const CapturedPair& headers, std::size_t raw);
    // The entry of that name went in this pass: its sidecar files may follow.
    void acted(std::string_view systemName);

private:
    std::optional<Doubt> pinned(std::string_view systemName, const EntryStamp& listed, const CapturedPair& headers);

    const Folder& folder_;
    std::unique_ptr<RuleCheck> check_;
    // Where the mount keeps no numbers: the entry about to be withdrawn,
    // held open (O_PATH) from the check right before its step until its
    // proof, so that the driver keeps its number meanwhile, and what moved
    // can be told to be that very file.
    Descriptor pin_;
    struct stat pinned_ {};
};

}  // namespace pairsweep
