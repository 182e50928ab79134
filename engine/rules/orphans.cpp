// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The orphans' rule: RAW files beside which no JPEG file lies, in folders
// that hold one, each listed after its sidecar files so that the removal,
// going from the end, meets a RAW file before the sidecars that follow it.
#include "rules/names.h"
#include "rules/rule.h"

#include "folderwatch.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace pairsweep {
namespace {

// A sidecar file of a RAW file: "NAME.NEF.xmp" or "NAME.xmp", the endings in
// any case, that the rule does not take for a RAW file itself.
bool isSidecarName(std::string_view name, const MatchRule& rule)
{
    return name.size() > 4 && endsWith(name, ".xmp", true) && !rawStem(name, rule.extensions, rule.ignoreCase);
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
        contents_ = readContents(folder_.fd());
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
    bool listsJpegFiles() const override { return false; }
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

const OrphanPairing kOrphans;

}  // namespace

MatchRule MatchRule::orphans(std::vector<std::string> systemExtensions, bool ignoreCase)
{
    return {&kOrphans, std::move(systemExtensions), ignoreCase};
}

}  // namespace pairsweep
