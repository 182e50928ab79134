// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "matching.h"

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

class Matcher {
public:
    Matcher(int fd, const Contents& contents, const MatchRule& rule)
        : fd_(fd)
        , contents_(contents)
        , rule_(rule)
    {
    }

    std::vector<Match> run()
    {
        switch (rule_.kind) {
        case MatchRule::Kind::Companion: companions(); break;
        case MatchRule::Kind::Pairs: pairs(); break;
        case MatchRule::Kind::Orphans: orphans(); break;
        }
        // Whatever could not be read might have been the JPEG file beside a
        // RAW file, so an incomplete folder offers none as an orphan.
        if (rule_.kind == MatchRule::Kind::Orphans && (error_ != 0 || contents_.error != 0))
            matches_.clear();
        return std::move(matches_);
    }

    int error() const { return error_; }

private:
    using Item = Contents::Item;

    // The entries by name, for the lookups of the companion rule.
    void index()
    {
        byName_.reserve(contents_.items.size());
        for (std::size_t i = 0; i < contents_.items.size(); ++i)
            byName_.emplace_back(contents_.name(contents_.items[i]), i);
        std::sort(byName_.begin(), byName_.end());
    }

    const Item* itemNamed(std::string_view name) const
    {
        const auto at = std::lower_bound(byName_.begin(), byName_.end(), std::pair(name, std::size_t{0}));
        return at != byName_.end() && at->first == name ? &contents_.items[at->second] : nullptr;
    }

    void companions()
    {
        constexpr std::string_view jpg = ".jpg";
        const std::string& extension = rule_.extensions.front();
        for (std::size_t i = 0; i < contents_.items.size(); ++i) {
            const Item& item = contents_.items[i];
            const std::string_view name = contents_.name(item);
            if (item.type == DT_DIR || !name.ends_with(jpg))
                continue;
            if (byName_.empty())
                index();
            const std::string companion = companionPath(name, extension);
            // A file is never its own companion.
            if (companion == name)
                continue;
            Match match{i, {}, std::string::npos, false, {}};
            if (!statusOf(fd_, contents_.cName(item), match.status, error_) || S_ISDIR(match.status.followed.st_mode))
                continue;
            const Item* listed = itemNamed(companion);
            if (listed && typeKnown(listed->type) && !S_ISLNK(match.status.own.st_mode)) {
                // Another entry of the listing, and no link from the
                // candidate to it: no lookup needed.
                if (sameFileUnderAnotherName(fd_, contents_.cName(*listed), listed->inode, match.status.followed,
                                             error_))
                    continue;
            } else {
                // A link, an entry of unknown type, or a name the listing does
                // not hold but the file system finds: that one may ignore case.
                struct stat found {};
                if (!followedStatusOf(fd_, companion.c_str(), found, error_))
                    continue;
                if (sameObject(found, match.status.followed))
                    continue;
                // Found only under another spelling of the candidate's own
                // name: that is the candidate itself, whatever inode number a
                // FUSE file system hands out for the other spelling.
                if (!listed && sameNameToALenientFileSystem(companion, name))
                    continue;
            }
            matches_.push_back(match);
        }
    }

    // The status of a regular file, or of the regular file a link leads to;
    // an entry of another known type is none, at no cost.
    bool regularFile(const Item& item, Status& status)
    {
        if (item.type != DT_REG && typeKnown(item.type))
            return false;
        return statusOf(fd_, contents_.cName(item), status, error_) && S_ISREG(status.followed.st_mode);
    }

    void pairs()
    {
        std::vector<std::pair<std::string_view, std::size_t>> raws;  // stem, item
        for (std::size_t i = 0; i < contents_.items.size(); ++i) {
            const Item& item = contents_.items[i];
            const std::string_view name = contents_.name(item);
            if (item.type == DT_DIR || isJpegName(name))
                continue;
            if (const auto stem = rawStem(name, rule_.extensions, rule_.ignoreCase))
                raws.emplace_back(*stem, i);
        }
        if (raws.empty())
            return;
        std::sort(raws.begin(), raws.end());
        for (std::size_t i = 0; i < contents_.items.size(); ++i) {
            const Item& item = contents_.items[i];
            if (item.type == DT_DIR)
                continue;
            const auto stem = jpegStem(contents_.name(item), rule_.ignoreCase);
            if (!stem)
                continue;
            const auto [first, last] = std::equal_range(raws.begin(), raws.end(), std::pair(*stem, std::size_t{0}),
                                                        [](const auto& a, const auto& b) { return a.first < b.first; });
            if (first == last)
                continue;
            Match match{i, {}, std::string::npos, false, {}};
            if (!regularFile(item, match.status))
                continue;
            // Every RAW file of the stem is named, for the removal to read
            // and look up: one that holds the shot is enough.
            for (auto raw = first; raw != last; ++raw) {
                if (!isRawFileBeside(contents_.items[raw->second], match.status))
                    continue;
                if (match.companion == std::string::npos)
                    match.companion = raw->second;
                match.rawEndings += '/';
                match.rawEndings += contents_.name(contents_.items[raw->second]).substr(stem->size());
            }
            if (match.companion != std::string::npos)
                matches_.push_back(std::move(match));
        }
    }

    bool isRawFileBeside(const Item& raw, const Status& jpegStatus)
    {
        if (raw.type == DT_REG && !S_ISLNK(jpegStatus.own.st_mode))
            return !sameFileUnderAnotherName(fd_, contents_.cName(raw), raw.inode, jpegStatus.followed, error_);
        if (raw.type != DT_REG && typeKnown(raw.type))
            return false;
        struct stat status {};
        return followedStatusOf(fd_, contents_.cName(raw), status, error_) && S_ISREG(status.st_mode)
               && !sameObject(status, jpegStatus.followed);
    }

    void orphans()
    {
        if (contents_.error != 0)
            return;
        const JpegNames jpegNames(fd_, contents_);
        if (error_ == 0)
            error_ = jpegNames.error;
        if (!jpegNames.holdsJpegFile)
            return;
        std::vector<Match> orphans;
        std::unordered_map<std::string_view, std::size_t> rawsOfStem;  // every RAW name's stem
        for (std::size_t i = 0; i < contents_.items.size(); ++i) {
            const Item& item = contents_.items[i];
            const std::string_view name = contents_.name(item);
            if (item.type == DT_DIR || isJpegName(name))
                continue;
            const auto stem = rawStem(name, rule_.extensions, rule_.ignoreCase);
            if (!stem)
                continue;
            ++rawsOfStem[*stem];
            if (jpegNames.holds(*stem))
                continue;
            Match match{i, {}, std::string::npos, false, {}};
            if (regularFile(item, match.status))
                orphans.push_back(match);
        }
        withSidecars(orphans, rawsOfStem);
    }

    // The orphans in their order, each after its own sidecar files
    // ("NAME.NEF.xmp") and the first of a stem after the sidecar its stem
    // shares ("NAME.xmp"), when every RAW file of that stem is an orphan: the
    // removal, going from the end, meets each RAW file before its sidecars.
    void withSidecars(const std::vector<Match>& orphans,
                      const std::unordered_map<std::string_view, std::size_t>& rawsOfStem)
    {
        std::unordered_map<std::string, std::vector<std::size_t>> sidecarsOf;  // lowered name it belongs to
        for (std::size_t i = 0; i < contents_.items.size(); ++i) {
            const Item& item = contents_.items[i];
            const std::string_view name = contents_.name(item);
            if (item.type != DT_DIR && isSidecarName(name, rule_))
                sidecarsOf[lowered(name.substr(0, name.size() - 4))].push_back(i);
        }
        std::unordered_map<std::string_view, std::size_t> orphansOfStem;
        for (const Match& orphan : orphans)
            ++orphansOfStem[*rawStem(contents_.name(contents_.items[orphan.item]), rule_.extensions, rule_.ignoreCase)];
        std::unordered_set<std::string_view> stemsDone;
        const auto addSidecars = [&](std::string_view owner, std::size_t stemLength) {
            const auto found = sidecarsOf.find(lowered(owner));
            if (found == sidecarsOf.end())
                return;
            for (const std::size_t i : found->second) {
                // The name before the extension as written; the endings in
                // any case.
                const std::string_view name = contents_.name(contents_.items[i]);
                Match sidecar{i, {}, std::string::npos, true, {}};
                if (name.substr(0, stemLength) == owner.substr(0, stemLength)
                    && regularFile(contents_.items[i], sidecar.status))
                    matches_.push_back(sidecar);
            }
        };
        for (const Match& orphan : orphans) {
            const std::string_view name = contents_.name(contents_.items[orphan.item]);
            const std::string_view stem = *rawStem(name, rule_.extensions, rule_.ignoreCase);
            if (stemsDone.insert(stem).second && orphansOfStem[stem] == rawsOfStem.at(stem))
                addSidecars(stem, stem.size());
            addSidecars(name, stem.size());
            matches_.push_back(orphan);
        }
    }

    int fd_;
    const Contents& contents_;
    const MatchRule& rule_;
    std::vector<std::pair<std::string_view, std::size_t>> byName_;
    std::vector<Match> matches_;
    int error_ = 0;
};

}  // namespace

MatchRule MatchRule::companion(std::string systemExtension)
{
    MatchRule rule;
    rule.extensions.push_back(std::move(systemExtension));
    return rule;
}

std::optional<std::string_view> jpegStem(std::string_view name, bool ignoreCase)
{
    for (const std::string_view ending : {std::string_view(".jpg"), std::string_view(".jpeg")}) {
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
    const int fd = openat(parent.fd(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {false, false};
    const Keeping keeping = keepingOf(fd);
    ::close(fd);
    return keeping;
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

    Matcher matcher(folder.fd(), contents, *listing.rule);
    bool tooLong = false;
    for (const Match& match : matcher.run()) {
        const Contents::Item& item = contents.items[match.item];
        // A file whose path the system refuses is left out, and said to be.
        if (!fitsPathLimit(systemPath.size() + item.length)) {
            tooLong = true;
            continue;
        }
        listing.found.push_back({std::string(contents.name(item)), stampOf(match.status.own),
                                 match.status.followed.st_size, match.sidecar, match.rawEndings});
    }
    if (listing.rule->kind == MatchRule::Kind::Companion)
        for (const Contents::Item& item : contents.items)
            if (item.type != DT_DIR && isJpegName(contents.name(item)) && !contents.name(item).ends_with(".jpg"))
                ++listing.otherJpegNames;
    int error = matcher.error();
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
    std::vector<std::string> names;
    switch (rule.kind) {
    case MatchRule::Kind::Companion: {
        if (!systemName.ends_with(".jpg"))
            break;
        std::string companion = companionPath(systemName, rule.extensions.front());
        // A file is never its own companion.
        if (companion != systemName)
            names.push_back(std::move(companion));
        break;
    }
    case MatchRule::Kind::Pairs: {
        const auto stem = jpegStem(systemName, rule.ignoreCase);
        if (!stem)
            break;
        for (std::size_t at = rawEndings.find('/'); at != std::string_view::npos;) {
            const std::size_t next = rawEndings.find('/', at + 1);
            names.push_back(std::string(*stem) + std::string(rawEndings.substr(at + 1, next - at - 1)));
            at = next;
        }
        break;
    }
    case MatchRule::Kind::Orphans: break;
    }
    return names;
}

namespace {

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

struct Recheck::Reading {
    Contents contents;
    int error = 0;
    // Companion rule, where a companion may be another spelling of the
    // file's own name: the entries by name.
    std::vector<std::string_view> names;  // sorted
    // Orphans: every JPEG name's stem, lowered, and whether the folder still
    // holds a JPEG file at all.
    std::unordered_set<std::string> jpegStems;
    bool holdsJpegFile = false;
};

Recheck::Recheck(const Folder& folder, const MatchRule& rule)
    : folder_(folder)
    , rule_(rule)
{
    switch (rule_.kind) {
    case MatchRule::Kind::Companion:
        // Only a companion that a lenient file system may take for the
        // file's own name needs to be told apart as an entry of its own.
        if (sameNameToALenientFileSystem("x." + rule_.extensions.front(), "x.jpg"))
            read();
        break;
    case MatchRule::Kind::Pairs: break;
    case MatchRule::Kind::Orphans:
        // Armed before the reading, so that nothing that appears after it
        // begins goes unseen.
        watch_ = std::make_unique<FolderWatch>(folder_.fd());
        read();
        break;
    }
}

Recheck::~Recheck() = default;

void Recheck::read()
{
    auto reading = std::make_unique<Reading>();
    // A second descriptor of the very folder that passed the check: its one
    // pass over the entries leaves the first one free for lookups.
    Folder again = folder_.again();
    if (!again.isOpen()) {
        reading->error = errno;
        reading_ = std::move(reading);
        return;
    }
    reading->contents = readContents(again);
    reading->error = reading->contents.error;
    const Contents& contents = reading->contents;
    if (rule_.kind == MatchRule::Kind::Companion) {
        for (const Contents::Item& item : contents.items)
            reading->names.push_back(contents.name(item));
        std::sort(reading->names.begin(), reading->names.end());
    } else {
        JpegNames jpegNames(folder_.fd(), contents);
        reading->jpegStems.insert(jpegNames.stems.begin(), jpegNames.stems.end());
        reading->holdsJpegFile = jpegNames.holdsJpegFile;
    }
    reading_ = std::move(reading);
}

std::optional<Doubt> Recheck::beforeStep(std::string_view systemName, const EntryStamp& listed,
                                         const CapturedPair& headers, std::size_t& raw)
{
    pin_.reset();
    // A RAW file has no header read: its whole status is looked at here.
    if (rule_.kind == MatchRule::Kind::Orphans) {
        struct stat own {};
        if (fstatat(folder_.fd(), std::string(systemName).c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
            return Doubt{errorText(errno), errno};
        if (!sameFile(listed, stampOf(own), folder_.keeping()))
            return Doubt{kChangedSinceScan};
        return pinned(systemName, listed, headers);
    }
    if (std::optional<Doubt> doubt = jpegDoubt(headers.jpeg))
        return doubt;
    // Another RAW file of the same name may yet hold the shot; of those that
    // do not, the one that tells most is named.
    std::optional<Doubt> telling;
    for (std::size_t i = 0; i < headers.raws.size(); ++i) {
        std::optional<Doubt> doubt = headersDoubt(headers.jpeg, headers.raws[i].second, rule_);
        if (!doubt) {
            raw = i;
            return pinned(systemName, listed, headers);
        }
        if (!telling || telling->reason == kRawFileGone)
            telling = std::move(doubt);
    }
    return telling ? telling : Doubt{kRawFileGone};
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
    switch (rule_.kind) {
    case MatchRule::Kind::Companion:
    case MatchRule::Kind::Pairs: return rawFileBeside(systemName, left, headers, raw);
    case MatchRule::Kind::Orphans:
        return isSidecarName(systemName, rule_) ? rawFileWent(systemName) : noJpegFileBeside(systemName);
    }
    return Doubt{kRawFileGone};
}

void Recheck::acted(std::string_view systemName)
{
    // Only a sidecar file's proof asks which RAW files went.
    if (rule_.kind == MatchRule::Kind::Orphans)
        acted_.emplace(systemName);
}

std::optional<Doubt> Recheck::rawFileBeside(std::string_view systemName, const struct stat& left,
                                            const CapturedPair& headers, std::size_t raw) const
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

std::optional<Doubt> Recheck::rawFileNow(std::string_view systemName, const std::string& name, const CapturedFile& read,
                                         const EntryStamp& jpeg) const
{
    // Another spelling of the file's own name counts only as an entry of its
    // own, which only the reading of the folder can show.
    if (rule_.kind == MatchRule::Kind::Companion && sameNameToALenientFileSystem(name, systemName)) {
        if (!reading_)
            return Doubt{kRawFileGone};
        if (reading_->error != 0)
            return Doubt{errorText(reading_->error), reading_->error};
        if (!std::binary_search(reading_->names.begin(), reading_->names.end(), std::string_view(name)))
            return Doubt{kRawFileGone};
    }
    // The RAW file as it is now: not the JPEG file under another name, and
    // the very file whose header was read, or a file with content where no
    // header needed reading.
    struct stat found {};
    if (fstatat(folder_.fd(), name.c_str(), &found, 0) != 0)
        return failedLookup(errno, kRawFileGone);
    if (sameObject(stampOf(found), jpeg))
        return Doubt{kRawFileGone};
    if (read.state == CapturedFile::State::Unread)
        return S_ISREG(found.st_mode) && found.st_size > 0 ? std::nullopt : std::optional<Doubt>(Doubt{kRawFileNoFile});
    if (!sameFile(read.stamp, stampOf(found), folder_.keeping()))
        return Doubt{kRawFileChanged};
    return std::nullopt;
}

std::optional<Doubt> Recheck::rawFileWent(std::string_view sidecar)
{
    if (reading_->error != 0)
        return Doubt{errorText(reading_->error), reading_->error};
    // "NAME.NEF.xmp" goes after the RAW file it names, "NAME.xmp" after every
    // RAW file of its stem: one went in this pass, and none is here now.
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
    for (const Contents::Item& item : reading_->contents.items)
        if (belongs(reading_->contents.name(item)))
            if (std::optional<Doubt> doubt = stillHere(reading_->contents.cName(item)))
                return doubt;
    return std::nullopt;
}

std::optional<Doubt> Recheck::noJpegFileBeside(std::string_view systemName)
{
    if (reading_->error != 0)
        return Doubt{errorText(reading_->error), reading_->error};
    const auto stem = rawStem(systemName, rule_.extensions, rule_.ignoreCase);
    if (!stem || reading_->jpegStems.count(lowered(*stem)) != 0)
        return Doubt{kJpegFileBeside};
    if (!reading_->holdsJpegFile)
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
    // Every name that appeared in the folder since its reading began, up to
    // this moment; where that record is not whole, the folder read again.
    std::vector<std::string> appeared;
    if (!watch_->appeared(appeared)) {
        read();
        if (reading_->error != 0)
            return Doubt{errorText(reading_->error), reading_->error};
    }
    for (const std::string& name : appeared)
        if (const auto jpeg = jpegStem(name, true))
            reading_->jpegStems.insert(lowered(*jpeg));
    if (reading_->jpegStems.count(lowered(*stem)) != 0)
        return Doubt{kJpegFileBeside};
    return std::nullopt;
}

}  // namespace pairsweep
