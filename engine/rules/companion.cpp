// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The program's own rule: a JPEG file named "*.jpg" in lower case, listed
// when the companion with the one extension is found beside it through the
// file system, which decides whether case matters.
#include "rules/jpegcheck.h"
#include "rules/names.h"

#include "fsrules.h"

#include <algorithm>

#include <dirent.h>

namespace pairsweep {
namespace {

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
        contents_ = readContents(folder.fd());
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
                if (listing.sameFileUnderAnotherName(*listed, match.status.followed))
                    continue;
            } else {
                // A link, an entry of unknown type, or a name the listing does
                // not hold but the file system finds: that one may ignore case.
                struct stat found {};
                if (!listing.followedStatusOf(companion->c_str(), found))
                    continue;
                if (sameObject(found, match.status.followed)
                    || listing.isTheFileAfterAll(companion->c_str(), found, item, match.status.followed))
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

const CompanionPairing kCompanion;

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

}  // namespace pairsweep
