// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "matching.h"

#include "folderwatch.h"
#include "fsrules.h"
#include "putback.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace pairsweep {
namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// Whether a file system that ignores case, or drops trailing dots and blanks
// from names (as Windows shares do), may take one name for the other.
bool sameNameToALenientFileSystem(std::string_view a, std::string_view b)
{
    const auto trimmed = [](std::string_view name) {
        while (!name.empty() && (name.back() == '.' || name.back() == ' '))
            name.remove_suffix(1);
        return name;
    };
    return equalIgnoringCase(trimmed(a), trimmed(b));
}

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), asciiLower);
    return result;
}

bool endsWith(std::string_view name, std::string_view ending, bool ignoreCase)
{
    if (name.size() < ending.size())
        return false;
    const std::string_view tail = name.substr(name.size() - ending.size());
    return ignoreCase ? equalIgnoringCase(tail, ending) : tail == ending;
}

// Any spelling of a JPEG name: such a file is never taken for a RAW file.
bool isJpegName(std::string_view name)
{
    return jpegStem(name, true).has_value();
}

// Failures that only say the entry is not (or no longer) there to be used.
bool meansAbsent(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

// A folder's entries as one reading gave them, "." and ".." left out. The
// names sit in one block, each followed by a NUL.
struct Contents {
    struct Item {
        std::size_t name;  // offset in names
        std::size_t length;
        unsigned char type;
        ino_t inode;
    };
    std::string names;
    std::vector<Item> items;
    int error = 0;

    std::string_view name(const Item& item) const { return {names.data() + item.name, item.length}; }
    const char* cName(const Item& item) const { return names.data() + item.name; }
};

Contents readContents(Folder& folder)
{
    Contents contents;
    FolderEntry entry{};
    while (folder.nextEntry(entry)) {
        const std::size_t length = std::strlen(entry.name);
        if ((length == 1 && entry.name[0] == '.') || (length == 2 && entry.name[0] == '.' && entry.name[1] == '.'))
            continue;
        contents.items.push_back({contents.names.size(), length, entry.type, entry.inode});
        contents.names.append(entry.name, length + 1);
    }
    contents.error = folder.readError();
    return contents;
}

// An entry's own status and, for a link, its target's.
struct Status {
    struct stat own {};
    struct stat followed {};
};

// The status of the named entry of the folder; false when it is not there,
// with error set when the reason is more than that.
bool statusOf(int fd, const char* name, Status& status, int& error)
{
    if (fstatat(fd, name, &status.own, AT_SYMLINK_NOFOLLOW) != 0) {
        if (!meansAbsent(errno) && error == 0)
            error = errno;
        return false;
    }
    if (!S_ISLNK(status.own.st_mode)) {
        status.followed = status.own;
        return true;
    }
    if (fstatat(fd, name, &status.followed, 0) != 0) {
        if (!meansAbsent(errno) && error == 0)
            error = errno;
        return false;
    }
    return true;
}

bool followedStatusOf(int fd, const char* name, struct stat& status, int& error)
{
    if (fstatat(fd, name, &status, 0) == 0)
        return true;
    if (!meansAbsent(errno) && error == 0)
        error = errno;
    return false;
}

// A readdir inode number that can be compared: FUSE file systems answer
// all ones, some others 0.
bool comparableInode(ino_t inode)
{
    return inode != 0 && inode != static_cast<ino_t>(0xFFFFFFFF) && inode != static_cast<ino_t>(-1);
}

// An entry whose type the listing tells, and that is no link.
bool typeKnown(unsigned char type)
{
    return type != DT_LNK && type != DT_UNKNOWN;
}

// Whether another entry of the listing, known by its type alone, is the file
// whose status is given: only a hard link can be, and only when the
// listing's inode number says so is a lookup spent on it.
bool sameFileUnderAnotherName(int fd, const char* name, ino_t listedInode, const struct stat& file, int& error)
{
    if (!comparableInode(listedInode) || listedInode != file.st_ino)
        return false;
    struct stat status {};
    return followedStatusOf(fd, name, status, error) && sameObject(status, file);
}

// The JPEG names of a folder's reading, as the orphans' rule takes them when
// it lists a RAW file and when it proves it again: any spelling of a JPEG
// name, of any type, keeps the RAW files of its stem, in any case (a card
// may show names in upper case); and whether one of them is a JPEG file
// (a regular file, or a link to one), without which no RAW file is offered.
struct JpegNames {
    std::vector<std::string> stems;  // lowered, sorted
    bool holdsJpegFile = false;
    int error = 0;

    JpegNames(int fd, const Contents& contents)
    {
        for (const Contents::Item& item : contents.items) {
            const auto stem = jpegStem(contents.name(item), true);
            if (!stem)
                continue;
            stems.push_back(lowered(*stem));
            if (holdsJpegFile || item.type == DT_DIR || (item.type != DT_REG && typeKnown(item.type)))
                continue;
            Status status;
            holdsJpegFile = statusOf(fd, contents.cName(item), status, error) && S_ISREG(status.followed.st_mode);
        }
        std::sort(stems.begin(), stems.end());
    }

    bool holds(std::string_view stem) const { return std::binary_search(stems.begin(), stems.end(), lowered(stem)); }
};

// Each file the rule lists, with the entry that justifies it.
struct Match {
    std::size_t item;
    Status status;
    // The entry of the listing that is its companion (pairs), or npos when
    // it was looked up through the file system (the companion rule).
    std::size_t companion = std::string::npos;
    bool sidecar = false;    // an orphan's sidecar file
    std::string rawEndings;  // pairs: every RAW file's ending, each behind a "/"
};

// What one reading of a folder offers a rule as it lists the folder: the
// entries, lookups relative to the folder, the files listed so far, and the
// first error met that leaves the reading in doubt.
class Listing {
public:
    using Item = Contents::Item;

    Listing(int folder, const Contents& entries, const MatchRule& pairing)
        : fd(folder)
        , contents(entries)
        , rule(pairing)
    {
    }

    const int fd;
    const Contents& contents;
    const MatchRule& rule;
    std::vector<Match> matches;
    int error = 0;

    std::string_view name(const Item& item) const { return contents.name(item); }

    // The entry of the listing with that name, if any.
    const Item* itemNamed(std::string_view name)
    {
        if (byName_.empty()) {
            byName_.reserve(contents.items.size());
            for (std::size_t i = 0; i < contents.items.size(); ++i)
                byName_.emplace_back(contents.name(contents.items[i]), i);
            std::sort(byName_.begin(), byName_.end());
        }
        const auto at = std::lower_bound(byName_.begin(), byName_.end(), std::pair(name, std::size_t{0}));
        return at != byName_.end() && at->first == name ? &contents.items[at->second] : nullptr;
    }

    bool statusOf(const Item& item, Status& status)
    {
        return pairsweep::statusOf(fd, contents.cName(item), status, error);
    }

    // The status of a regular file, or of the regular file a link leads to;
    // an entry of another known type is none, at no cost.
    bool regularFile(const Item& item, Status& status)
    {
        if (item.type != DT_REG && typeKnown(item.type))
            return false;
        return statusOf(item, status) && S_ISREG(status.followed.st_mode);
    }

    // Whether an entry is a RAW file beside the JPEG file of that status, and
    // not the JPEG file itself under another name.
    bool isRawFileBeside(const Item& raw, const Status& jpegStatus)
    {
        if (raw.type == DT_REG && !S_ISLNK(jpegStatus.own.st_mode))
            return !sameFileUnderAnotherName(fd, contents.cName(raw), raw.inode, jpegStatus.followed, error);
        if (raw.type != DT_REG && typeKnown(raw.type))
            return false;
        struct stat status {};
        return followedStatusOf(fd, contents.cName(raw), status, error) && S_ISREG(status.st_mode)
               && !sameObject(status, jpegStatus.followed);
    }

private:
    std::vector<std::pair<std::string_view, std::size_t>> byName_;
};

// A lookup that failed: only "no such file" is an answer; anything else is a
// doubt, which keeps the file with the system's reason.
Doubt failedLookup(int error, const char* absent)
{
    if (error == ENOENT)
        return {absent, 0};
    return {errorText(error), error};
}

// What the JPEG file's own header keeps it for, whatever its RAW file says.
std::optional<Doubt> jpegDoubt(const CapturedFile& jpeg)
{
    switch (jpeg.state) {
    case CapturedFile::State::Read: return std::nullopt;
    case CapturedFile::State::Changed:
    case CapturedFile::State::NotAFile: return Doubt{kChangedSinceScan};
    case CapturedFile::State::Absent:
    case CapturedFile::State::Failed: return Doubt{errorText(jpeg.error), jpeg.error};
    case CapturedFile::State::Unread: break;
    }
    return Doubt{kChangedSinceScan};
}

}  // namespace

// What a rule checks again of the files of one folder, for the run of its
// files: right before each step, by what was read before it, and after the
// file left its name, of the folder as it is then. The file is known by then
// to be the listed one, and what moved to be what was looked at.
class RuleCheck {
public:
    virtual ~RuleCheck() = default;
    virtual std::optional<Doubt> beforeStep(std::string_view systemName, const EntryStamp& listed,
                                            const CapturedPair& headers, std::size_t& raw) = 0;
    virtual std::optional<Doubt> prove(std::string_view systemName, const struct stat& left,
                                       const CapturedPair& headers, std::size_t raw) = 0;
    // The entry of that name went in this pass.
    virtual void acted(std::string_view /*systemName*/) {}
};

class PairingRule {
public:
    virtual ~PairingRule() = default;
    virtual const char* listedKind() const { return "JPEG"; }
    virtual bool readsHeaders() const { return true; }
    virtual bool isSidecar(std::string_view /*systemName*/, const MatchRule& /*rule*/) const { return false; }
    // Lists the files of a folder's reading.
    virtual void list(Listing& listing) const = 0;
    // Whether a folder's names that end in another spelling of ".jpg" are
    // counted, as ones this rule never takes.
    virtual bool countsOtherSpellings() const { return false; }
    // The names of the RAW files that a listed file was listed for.
    virtual std::vector<std::string> rawNamesOf(std::string_view systemName, std::string_view rawEndings,
                                                const MatchRule& rule) const = 0;
    virtual std::unique_ptr<RuleCheck> check(const Folder& folder, const MatchRule& rule) const = 0;
};

namespace {

// A JPEG file's step, under either JPEG rule: before it, what the headers
// say; after it, a RAW file is beside it now, not the file itself, and the
// very file whose header was read.
class JpegCheck : public RuleCheck {
public:
    JpegCheck(const Folder& folder, const MatchRule& rule)
        : folder_(folder)
        , rule_(rule)
    {
    }

    std::optional<Doubt> beforeStep(std::string_view /*systemName*/, const EntryStamp& /*listed*/,
                                    const CapturedPair& headers, std::size_t& raw) override
    {
        if (std::optional<Doubt> doubt = jpegDoubt(headers.jpeg))
            return doubt;
        // Another RAW file of the same name may yet hold the shot; of those
        // that do not, the one that tells most is named.
        std::optional<Doubt> telling;
        for (std::size_t i = 0; i < headers.raws.size(); ++i) {
            std::optional<Doubt> doubt = headersDoubt(headers.jpeg, headers.raws[i].second, rule_);
            if (!doubt) {
                raw = i;
                return std::nullopt;
            }
            if (!telling || telling->reason == kRawFileGone)
                telling = std::move(doubt);
        }
        return telling ? telling : Doubt{kRawFileGone};
    }

    std::optional<Doubt> prove(std::string_view systemName, const struct stat& left, const CapturedPair& headers,
                               std::size_t raw) override
    {
        const EntryStamp jpeg = S_ISLNK(left.st_mode) ? headers.jpeg.stamp : stampOf(left);
        // The RAW file chosen before the step, or, where none was read, any
        // other of the name that is found to be one now.
        std::optional<Doubt> telling;
        for (std::size_t i = raw; i < headers.raws.size(); ++i) {
            const auto& [name, read] = headers.raws[i];
            if (i != raw && read.state != CapturedFile::State::Unread)
                continue;
            std::optional<Doubt> doubt = rawFileNow(systemName, name, read, jpeg);
            if (!doubt)
                return std::nullopt;
            if (!telling || telling->reason == kRawFileGone)
                telling = std::move(doubt);
        }
        return telling ? telling : Doubt{kRawFileGone};
    }

protected:
    // Whether a RAW file's name could stand for the JPEG file's own entry on
    // this file system, and does: nothing when it is an entry of its own.
    virtual std::optional<Doubt> ownName(std::string_view /*systemName*/, const std::string& /*raw*/) const
    {
        return std::nullopt;
    }

    const Folder& folder_;
    const MatchRule& rule_;

private:
    std::optional<Doubt> rawFileNow(std::string_view systemName, const std::string& name, const CapturedFile& read,
                                    const EntryStamp& jpeg) const
    {
        if (std::optional<Doubt> doubt = ownName(systemName, name))
            return doubt;
        // The RAW file as it is now: not the JPEG file under another name,
        // and the very file whose header was read, or a file with content
        // where no header needed reading.
        struct stat found {};
        if (fstatat(folder_.fd(), name.c_str(), &found, 0) != 0)
            return failedLookup(errno, kRawFileGone);
        if (sameObject(stampOf(found), jpeg))
            return Doubt{kRawFileGone};
        if (read.state == CapturedFile::State::Unread)
            return S_ISREG(found.st_mode) && found.st_size > 0 ? std::nullopt
                                                               : std::optional<Doubt>(Doubt{kRawFileNoFile});
        if (!sameFile(read.stamp, stampOf(found), folder_.keeping()))
            return Doubt{kRawFileChanged};
        return std::nullopt;
    }
};

// The companion rule's check: a companion that a lenient file system may take
// for the file's own name (case ignored, trailing dots dropped) counts only as
// an entry of its own, which only a reading of the folder can show; it is
// made before any file of the run leaves its name.
class CompanionCheck final : public JpegCheck {
public:
    CompanionCheck(const Folder& folder, const MatchRule& rule)
        : JpegCheck(folder, rule)
    {
        if (!sameNameToALenientFileSystem("x." + rule.extensions.front(), "x.jpg"))
            return;
        read_ = true;
        Folder again = folder.again();
        if (!again.isOpen()) {
            error_ = errno;
            return;
        }
        contents_ = readContents(again);
        error_ = contents_.error;
        for (const Contents::Item& item : contents_.items)
            names_.push_back(contents_.name(item));
        std::sort(names_.begin(), names_.end());
    }

private:
    std::optional<Doubt> ownName(std::string_view systemName, const std::string& raw) const override
    {
        if (!sameNameToALenientFileSystem(raw, systemName))
            return std::nullopt;
        if (!read_)
            return Doubt{kRawFileGone};
        if (error_ != 0)
            return Doubt{errorText(error_), error_};
        if (!std::binary_search(names_.begin(), names_.end(), std::string_view(raw)))
            return Doubt{kRawFileGone};
        return std::nullopt;
    }

    bool read_ = false;
    Contents contents_;
    std::vector<std::string_view> names_;  // sorted
    int error_ = 0;
};

// "*.jpg" in lower case, its companion found through the file system.
class CompanionPairing final : public PairingRule {
public:
    void list(Listing& listing) const override
    {
        const std::string& extension = listing.rule.extensions.front();
        for (std::size_t i = 0; i < listing.contents.items.size(); ++i) {
            const Listing::Item& item = listing.contents.items[i];
            const std::string_view name = listing.name(item);
            if (item.type == DT_DIR)
                continue;
            const std::optional<std::string> companion = companionOf(name, extension);
            if (!companion)
                continue;
            Match match{i, {}, std::string::npos, false, {}};
            if (!listing.statusOf(item, match.status) || S_ISDIR(match.status.followed.st_mode))
                continue;
            const Listing::Item* listed = listing.itemNamed(*companion);
            if (listed && typeKnown(listed->type) && !S_ISLNK(match.status.own.st_mode)) {
                // Another entry of the listing, and no link from the
                // candidate to it: no lookup needed.
                if (sameFileUnderAnotherName(listing.fd, listing.contents.cName(*listed), listed->inode,
                                             match.status.followed, listing.error))
                    continue;
            } else {
                // A link, an entry of unknown type, or a name the listing does
                // not hold but the file system finds: that one may ignore case.
                struct stat found {};
                if (!followedStatusOf(listing.fd, companion->c_str(), found, listing.error))
                    continue;
                if (sameObject(found, match.status.followed))
                    continue;
                // Found only under another spelling of the candidate's own
                // name: that is the candidate itself, whatever inode number a
                // FUSE file system hands out for the other spelling.
                if (!listed && sameNameToALenientFileSystem(*companion, name))
                    continue;
            }
            listing.matches.push_back(match);
        }
    }

    bool countsOtherSpellings() const override { return true; }

    std::vector<std::string> rawNamesOf(std::string_view systemName, std::string_view /*rawEndings*/,
                                        const MatchRule& rule) const override
    {
        std::vector<std::string> names;
        if (std::optional<std::string> companion = companionOf(systemName, rule.extensions.front()))
            names.push_back(std::move(*companion));
        return names;
    }

    std::unique_ptr<RuleCheck> check(const Folder& folder, const MatchRule& rule) const override
    {
        return std::make_unique<CompanionCheck>(folder, rule);
    }

private:
    // The companion's name of a JPEG name: nothing where the name is none,
    // and never the name itself (a file is never its own companion).
    static std::optional<std::string> companionOf(std::string_view name, const std::string& extension)
    {
        if (!jpegStem(name, false))
            return std::nullopt;
        std::string companion = companionPath(name, extension);
        if (companion == name)
            return std::nullopt;
        return companion;
    }
};

class JpegOnlyCheck final : public JpegCheck {
public:
    using JpegCheck::JpegCheck;
};

// JPEG files beside RAW files of the same stem, as the folder lists them.
class CameraPairing final : public PairingRule {
public:
    void list(Listing& listing) const override
    {
        const MatchRule& rule = listing.rule;
        const Contents& contents = listing.contents;
        std::vector<std::pair<std::string_view, std::size_t>> raws;  // stem, item
        for (std::size_t i = 0; i < contents.items.size(); ++i) {
            const Listing::Item& item = contents.items[i];
            const std::string_view name = listing.name(item);
            if (item.type == DT_DIR || isJpegName(name))
                continue;
            if (const auto stem = rawStem(name, rule.extensions, rule.ignoreCase))
                raws.emplace_back(*stem, i);
        }
        if (raws.empty())
            return;
        std::sort(raws.begin(), raws.end());
        for (std::size_t i = 0; i < contents.items.size(); ++i) {
            const Listing::Item& item = contents.items[i];
            if (item.type == DT_DIR)
                continue;
            const auto stem = jpegStem(listing.name(item), rule.ignoreCase);
            if (!stem)
                continue;
            const auto [first, last] = std::equal_range(raws.begin(), raws.end(), std::pair(*stem, std::size_t{0}),
                                                        [](const auto& a, const auto& b) { return a.first < b.first; });
            if (first == last)
                continue;
            Match match{i, {}, std::string::npos, false, {}};
            if (!listing.regularFile(item, match.status))
                continue;
            // Every RAW file of the stem is named, for the removal to read
            // and look up: one that holds the shot is enough.
            for (auto raw = first; raw != last; ++raw) {
                if (!listing.isRawFileBeside(contents.items[raw->second], match.status))
                    continue;
                if (match.companion == std::string::npos)
                    match.companion = raw->second;
                match.rawEndings += '/';
                match.rawEndings += listing.name(contents.items[raw->second]).substr(stem->size());
            }
            if (match.companion != std::string::npos)
                listing.matches.push_back(std::move(match));
        }
    }

    std::vector<std::string> rawNamesOf(std::string_view systemName, std::string_view rawEndings,
                                        const MatchRule& rule) const override
    {
        std::vector<std::string> names;
        const auto stem = jpegStem(systemName, rule.ignoreCase);
        if (!stem)
            return names;
        for (std::size_t at = rawEndings.find('/'); at != std::string_view::npos;) {
            const std::size_t next = rawEndings.find('/', at + 1);
            names.push_back(std::string(*stem) + std::string(rawEndings.substr(at + 1, next - at - 1)));
            at = next;
        }
        return names;
    }

    std::unique_ptr<RuleCheck> check(const Folder& folder, const MatchRule& rule) const override
    {
        return std::make_unique<JpegOnlyCheck>(folder, rule);
    }
};

// An orphan's step: before it, its whole status; after it, no JPEG file is
// beside it under any spelling, and a sidecar file goes only after every RAW
// file it belongs to went.
class OrphanCheck final : public RuleCheck {
public:
    OrphanCheck(const Folder& folder, const MatchRule& rule)
        : folder_(folder)
        , rule_(rule)
        // Armed before the reading, so that nothing that appears after it
        // begins goes unseen.
        , watch_(folder.fd())
    {
        read();
    }

    std::optional<Doubt> beforeStep(std::string_view systemName, const EntryStamp& listed,
                                    const CapturedPair& /*headers*/, std::size_t& /*raw*/) override
    {
        // A RAW file has no header read: its whole status is looked at here.
        struct stat own {};
        if (fstatat(folder_.fd(), std::string(systemName).c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
            return Doubt{errorText(errno), errno};
        if (!sameFile(listed, stampOf(own), folder_.keeping()))
            return Doubt{kChangedSinceScan};
        return std::nullopt;
    }

    std::optional<Doubt> prove(std::string_view systemName, const struct stat& /*left*/,
                               const CapturedPair& /*headers*/, std::size_t /*raw*/) override
    {
        return isSidecarName(systemName, rule_) ? rawFileWent(systemName) : noJpegFileBeside(systemName);
    }

    // Only a sidecar file's proof asks which RAW files went.
    void acted(std::string_view systemName) override { acted_.emplace(systemName); }

private:
    // The folder's JPEG names, from a second descriptor of the very folder
    // that passed the check: its one pass over the entries leaves the first
    // one free for lookups.
    void read()
    {
        jpegStems_.clear();
        holdsJpegFile_ = false;
        Folder again = folder_.again();
        if (!again.isOpen()) {
            error_ = errno;
            return;
        }
        contents_ = readContents(again);
        error_ = contents_.error;
        JpegNames jpegNames(folder_.fd(), contents_);
        jpegStems_.insert(jpegNames.stems.begin(), jpegNames.stems.end());
        holdsJpegFile_ = jpegNames.holdsJpegFile;
    }

    std::optional<Doubt> rawFileWent(std::string_view sidecar)
    {
        if (error_ != 0)
            return Doubt{errorText(error_), error_};
        // "NAME.NEF.xmp" goes after the RAW file it names, "NAME.xmp" after
        // every RAW file of its stem: one went in this pass, and none is here
        // now.
        const std::string_view owner = sidecar.substr(0, sidecar.size() - 4);
        const auto ownStem = rawStem(owner, rule_.extensions, true);
        const auto belongs = [&](std::string_view name) {
            const auto stem = rawStem(name, rule_.extensions, rule_.ignoreCase);
            return stem && !isJpegName(name)
                   && (ownStem ? *stem == *ownStem && equalIgnoringCase(name, owner) : *stem == owner);
        };
        const auto stillHere = [&](const char* name) -> std::optional<Doubt> {
            if (faccessat(folder_.fd(), name, F_OK, AT_SYMLINK_NOFOLLOW) == 0)
                return Doubt{kRawFileStays};
            if (errno != ENOENT)
                return Doubt{errorText(errno), errno};
            return std::nullopt;
        };
        bool went = false;
        for (const std::string& name : acted_) {
            if (!belongs(name))
                continue;
            if (std::optional<Doubt> doubt = stillHere(name.c_str()))
                return doubt;
            went = true;
        }
        if (!went)
            return Doubt{kRawFileStays};
        for (const Contents::Item& item : contents_.items)
            if (belongs(contents_.name(item)))
                if (std::optional<Doubt> doubt = stillHere(contents_.cName(item)))
                    return doubt;
        return std::nullopt;
    }

    std::optional<Doubt> noJpegFileBeside(std::string_view systemName)
    {
        if (error_ != 0)
            return Doubt{errorText(error_), error_};
        const auto stem = rawStem(systemName, rule_.extensions, rule_.ignoreCase);
        if (!stem || jpegStems_.count(lowered(*stem)) != 0)
            return Doubt{kJpegFileBeside};
        if (!holdsJpegFile_)
            return Doubt{kNoJpegFileLeft};
        // The spellings cameras write, asked of the file system now: where it
        // ignores case (a card, a Windows share), these cover every spelling,
        // even one that another machine wrote.
        for (const char* ending : {".jpg", ".JPG", ".jpeg", ".JPEG"}) {
            const std::string jpeg = std::string(*stem) + ending;
            if (faccessat(folder_.fd(), jpeg.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
                return Doubt{kJpegFileBeside};
            if (errno != ENOENT)
                return Doubt{errorText(errno), errno};
        }
        // Every name that appeared in the folder since its reading began, up
        // to this moment; where that record is not whole, the folder read
        // again.
        std::vector<std::string> appeared;
        if (!watch_.appeared(appeared)) {
            read();
            if (error_ != 0)
                return Doubt{errorText(error_), error_};
        }
        for (const std::string& name : appeared)
            if (const auto jpeg = jpegStem(name, true))
                jpegStems_.insert(lowered(*jpeg));
        if (jpegStems_.count(lowered(*stem)) != 0)
            return Doubt{kJpegFileBeside};
        return std::nullopt;
    }

    const Folder& folder_;
    const MatchRule& rule_;
    FolderWatch watch_;  // names that appear after the reading
    Contents contents_;
    int error_ = 0;
    std::unordered_set<std::string> jpegStems_;  // lowered
    bool holdsJpegFile_ = false;
    std::unordered_set<std::string> acted_;
};

// RAW files beside which no JPEG file lies, each before its sidecar files.
class OrphanPairing final : public PairingRule {
public:
    const char* listedKind() const override { return "RAW"; }
    bool readsHeaders() const override { return false; }
    bool isSidecar(std::string_view systemName, const MatchRule& rule) const override
    {
        return isSidecarName(systemName, rule);
    }

    void list(Listing& listing) const override
    {
        // Whatever could not be read might have been the JPEG file beside a
        // RAW file, so an incomplete folder offers none as an orphan.
        if (listing.contents.error != 0)
            return;
        const MatchRule& rule = listing.rule;
        const Contents& contents = listing.contents;
        const JpegNames jpegNames(listing.fd, contents);
        if (listing.error == 0)
            listing.error = jpegNames.error;
        if (!jpegNames.holdsJpegFile)
            return;
        std::vector<Match> orphans;
        std::unordered_map<std::string_view, std::size_t> rawsOfStem;  // every RAW name's stem
        for (std::size_t i = 0; i < contents.items.size(); ++i) {
            const Listing::Item& item = contents.items[i];
            const std::string_view name = listing.name(item);
            if (item.type == DT_DIR || isJpegName(name))
                continue;
            const auto stem = rawStem(name, rule.extensions, rule.ignoreCase);
            if (!stem)
                continue;
            ++rawsOfStem[*stem];
            if (jpegNames.holds(*stem))
                continue;
            Match match{i, {}, std::string::npos, false, {}};
            if (listing.regularFile(item, match.status))
                orphans.push_back(match);
        }
        withSidecars(listing, orphans, rawsOfStem);
        if (listing.error != 0)
            listing.matches.clear();
    }

    std::vector<std::string> rawNamesOf(std::string_view /*systemName*/, std::string_view /*rawEndings*/,
                                        const MatchRule& /*rule*/) const override
    {
        return {};
    }

    std::unique_ptr<RuleCheck> check(const Folder& folder, const MatchRule& rule) const override
    {
        return std::make_unique<OrphanCheck>(folder, rule);
    }

private:
    // The orphans in their order, each after its own sidecar files
    // ("NAME.NEF.xmp") and the first of a stem after the sidecar its stem
    // shares ("NAME.xmp"), when every RAW file of that stem is an orphan: the
    // removal, going from the end, meets each RAW file before its sidecars.
    static void withSidecars(Listing& listing, const std::vector<Match>& orphans,
                             const std::unordered_map<std::string_view, std::size_t>& rawsOfStem)
    {
        const MatchRule& rule = listing.rule;
        const Contents& contents = listing.contents;
        std::unordered_map<std::string, std::vector<std::size_t>> sidecarsOf;  // lowered name it belongs to
        for (std::size_t i = 0; i < contents.items.size(); ++i) {
            const Listing::Item& item = contents.items[i];
            const std::string_view name = listing.name(item);
            if (item.type != DT_DIR && isSidecarName(name, rule))
                sidecarsOf[lowered(name.substr(0, name.size() - 4))].push_back(i);
        }
        std::unordered_map<std::string_view, std::size_t> orphansOfStem;
        for (const Match& orphan : orphans)
            ++orphansOfStem[*rawStem(listing.name(contents.items[orphan.item]), rule.extensions, rule.ignoreCase)];
        std::unordered_set<std::string_view> stemsDone;
        const auto addSidecars = [&](std::string_view owner, std::size_t stemLength) {
            const auto found = sidecarsOf.find(lowered(owner));
            if (found == sidecarsOf.end())
                return;
            for (const std::size_t i : found->second) {
                // The name before the extension as written; the endings in
                // any case.
                const std::string_view name = listing.name(contents.items[i]);
                Match sidecar{i, {}, std::string::npos, true, {}};
                if (name.substr(0, stemLength) == owner.substr(0, stemLength)
                    && listing.regularFile(contents.items[i], sidecar.status))
                    listing.matches.push_back(sidecar);
            }
        };
        for (const Match& orphan : orphans) {
            const std::string_view name = listing.name(contents.items[orphan.item]);
            const std::string_view stem = *rawStem(name, rule.extensions, rule.ignoreCase);
            if (stemsDone.insert(stem).second && orphansOfStem[stem] == rawsOfStem.at(stem))
                addSidecars(stem, stem.size());
            addSidecars(name, stem.size());
            listing.matches.push_back(orphan);
        }
    }
};

const CompanionPairing kCompanion;
const CameraPairing kCamera;
const OrphanPairing kOrphans;

}  // namespace

const PairingRule* companionPairing()
{
    return &kCompanion;
}

MatchRule MatchRule::companion(std::string systemExtension)
{
    MatchRule rule;
    rule.extensions.push_back(std::move(systemExtension));
    return rule;
}

MatchRule MatchRule::pairs(std::vector<std::string> systemExtensions, bool ignoreCase)
{
    return {&kCamera, std::move(systemExtensions), ignoreCase};
}

MatchRule MatchRule::orphans(std::vector<std::string> systemExtensions, bool ignoreCase)
{
    return {&kOrphans, std::move(systemExtensions), ignoreCase};
}

const char* MatchRule::listedKind() const
{
    return pairing->listedKind();
}

bool MatchRule::readsHeaders() const
{
    return pairing->readsHeaders();
}

bool MatchRule::isSidecar(std::string_view systemName) const
{
    return pairing->isSidecar(systemName, *this);
}

std::optional<std::string_view> jpegStem(std::string_view name, bool ignoreCase)
{
    for (const std::string_view ending : {kJpegEnding, std::string_view(".jpeg")}) {
        if (endsWith(name, ending, ignoreCase))
            return name.substr(0, name.size() - ending.size());
        if (!ignoreCase)
            break;
    }
    return std::nullopt;
}

std::optional<std::string_view> rawStem(std::string_view name, const std::vector<std::string>& extensions,
                                        bool ignoreCase)
{
    for (const std::string& extension : extensions) {
        if (name.size() <= extension.size() || !endsWith(name, extension, ignoreCase))
            continue;
        const std::string_view stem = name.substr(0, name.size() - extension.size() - 1);
        if (name[stem.size()] == '.')
            return stem;
    }
    return std::nullopt;
}

bool isSidecarName(std::string_view name, const MatchRule& rule)
{
    return name.size() > 4 && endsWith(name, ".xmp", true) && !rawStem(name, rule.extensions, rule.ignoreCase);
}

namespace {

// What the file system of a subfolder keeps: its parent's, unless another
// file system is mounted there.
Keeping keepingOfSubfolder(const Folder& parent, const char* name, const struct stat& status)
{
    if (status.st_dev == parent.identity().device)
        return parent.keeping();
    const Descriptor mounted(openat(parent.fd(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!mounted.isOpen())
        return {false, false};
    return keepingOf(mounted.get());
}

}  // namespace

FolderListing listFolder(Folder folder, const std::string& systemPath, std::shared_ptr<const MatchRule> rule)
{
    FolderListing listing;
    listing.rule = std::move(rule);
    if (!folder.isOpen()) {
        listing.error = errno;
        return listing;
    }
    listing.identity = folder.identity();
    const Contents contents = readContents(folder);
    // What a stopped removal left in its private folders here is put back
    // by a step of its own, which reads the folder again after it.
    for (const Contents::Item& item : contents.items)
        if ((item.type == DT_DIR || item.type == DT_UNKNOWN) && contents.name(item).starts_with(kAsidePrefix))
            listing.asideFolders.emplace_back(contents.name(item));

    Listing matched(folder.fd(), contents, *listing.rule);
    listing.rule->pairing->list(matched);
    bool tooLong = false;
    for (const Match& match : matched.matches) {
        const Contents::Item& item = contents.items[match.item];
        // A file whose path the system refuses is left out, and said to be.
        if (!fitsPathLimit(systemPath.size() + item.length)) {
            tooLong = true;
            continue;
        }
        listing.found.push_back({std::string(contents.name(item)), stampOf(match.status.own),
                                 match.status.followed.st_size, match.sidecar, match.rawEndings});
    }
    if (listing.rule->pairing->countsOtherSpellings())
        for (const Contents::Item& item : contents.items)
            if (item.type != DT_DIR && isJpegName(contents.name(item)) && !jpegStem(contents.name(item), false))
                ++listing.otherJpegNames;
    int error = matched.error;
    if (error == 0 && tooLong)
        error = ENAMETOOLONG;

    for (const Contents::Item& item : contents.items) {
        // Hidden names are never entered. Of the rest, only a folder's own
        // status (not a link's) shows a folder.
        // A folder whose path the system would refuse is kept all the same:
        // the scan names it as it fails to open it.
        const char* name = contents.cName(item);
        if (name[0] == '.' || (item.type != DT_DIR && item.type != DT_UNKNOWN))
            continue;
        struct stat status {};
        if (fstatat(folder.fd(), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!meansAbsent(errno) && error == 0)
                error = errno;
            continue;
        }
        if (S_ISDIR(status.st_mode))
            listing.subfolders.push_back(
                {std::string(contents.name(item)),
                 folderIdentity(status, keepingOfSubfolder(folder, name, status), systemPath + name)});
    }
    listing.error = contents.error != 0 ? contents.error : error;
    return listing;
}

std::vector<std::string> rawNamesOf(std::string_view systemName, std::string_view rawEndings, const MatchRule& rule)
{
    return rule.pairing->rawNamesOf(systemName, rawEndings, rule);
}

std::optional<Doubt> headersDoubt(const CapturedFile& jpeg, const CapturedFile& raw, const MatchRule& rule)
{
    if (std::optional<Doubt> doubt = jpegDoubt(jpeg))
        return doubt;
    switch (raw.state) {
    case CapturedFile::State::Read: break;
    case CapturedFile::State::Absent: return Doubt{kRawFileGone};
    case CapturedFile::State::NotAFile: return Doubt{kRawFileNoFile};
    case CapturedFile::State::Failed: return Doubt{errorText(raw.error), raw.error};
    case CapturedFile::State::Changed: return Doubt{kRawFileChanged};
    case CapturedFile::State::Unread:
        // Left unread, as no header of it could change the outcome: the
        // step's own look at it decides, after the withdrawal.
        return rule.provenPairsOnly ? std::optional<Doubt>(Doubt{kRawFileUnproven}) : std::nullopt;
    }
    // A hard link of the JPEG file, or a link to it, is the file itself.
    if (sameObject(raw.stamp, jpeg.stamp))
        return Doubt{kRawFileGone};
    // A copy that failed, or anything else that holds nothing.
    if (raw.stamp.size == 0)
        return Doubt{kRawFileNoFile};
    // A JPEG file that says when it was shot is kept beside a RAW file that
    // cannot say the same: that may be the only good copy of the shot.
    if (!jpeg.capture.time.empty() && !raw.saysSomething())
        return Doubt{kRawFileSaysNothing};
    const SameShot same = sameShot(jpeg.capture, raw.capture);
    if (same == SameShot::Different)
        return Doubt{kRawFileAnotherPhoto};
    if (rule.provenPairsOnly && same != SameShot::Proven)
        return Doubt{kRawFileUnproven};
    return std::nullopt;
}

Recheck::Recheck(const Folder& folder, const MatchRule& rule)
    : folder_(folder)
    , check_(rule.pairing->check(folder, rule))
{
}

Recheck::~Recheck() = default;

std::optional<Doubt> Recheck::beforeStep(std::string_view systemName, const EntryStamp& listed,
                                         const CapturedPair& headers, std::size_t& raw)
{
    pin_.reset();
    if (std::optional<Doubt> doubt = check_->beforeStep(systemName, listed, headers, raw))
        return doubt;
    return pinned(systemName, listed, headers);
}

std::optional<Doubt> Recheck::pinned(std::string_view systemName, const EntryStamp& listed, const CapturedPair& headers)
{
    if (folder_.keeping().numbers)
        return std::nullopt;
    const std::string name(systemName);
    pin_ = Descriptor(openat(folder_.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!pin_.isOpen() || fstat(pin_.get(), &pinned_) != 0) {
        pin_.reset();
        return failedLookup(errno, kChangedSinceScan);
    }
    if (!sameFile(listed, stampOf(pinned_), folder_.keeping()))
        return Doubt{kChangedSinceScan};
    // The file whose header was read, if the driver still gives it the
    // number it had then; where it has given it another since, the header
    // is read again, from the file held now, and must say the same. (A
    // listed link is read through: what was read is not what moves.)
    const CapturedFile& read = headers.jpeg;
    if (read.state != CapturedFile::State::Read || listed.type == S_IFLNK || sameObject(stampOf(pinned_), read.stamp))
        return std::nullopt;
    const CapturedFile again = captureListedJpeg(folder_.fd(), name, listed, folder_.keeping());
    if (again.state != CapturedFile::State::Read || again.outcome != read.outcome || again.capture != read.capture
        || !sameObject(again.stamp, stampOf(pinned_)))
        return Doubt{kChangedSinceScan};
    return std::nullopt;
}

std::optional<Doubt> Recheck::prove(std::string_view systemName, const EntryStamp& listed, const struct stat& left,
                                    const CapturedPair& headers, std::size_t raw)
{
    // What left is the file listed: the file whose header was read, with the
    // whole listed status, right before the step.
    const bool same = sameFileMoved(listed, stampOf(left), folder_.keeping())
                      && (!pin_.isOpen() || sameObject(pinned_, left));
    pin_.reset();
    if (!same)
        return Doubt{kChangedSinceScan};
    return check_->prove(systemName, left, headers, raw);
}

void Recheck::acted(std::string_view systemName)
{
    check_->acted(systemName);
}

}  // namespace pairsweep
