// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The camera rule: a JPEG file listed beside a RAW file of the same stem with
// one of the extensions, names compared as the folder lists them, in any
// case where asked (a camera writes DSC_0001.JPG beside DSC_0001.NEF).
#include "rules/jpegcheck.h"
#include "rules/names.h"

#include <algorithm>
#include <utility>

#include <dirent.h>

namespace pairsweep {
namespace {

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
                if (!listing.isRawFileBeside(contents.items[raw->second], item, match.status))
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

const CameraPairing kCamera;

}  // namespace

MatchRule MatchRule::pairs(std::vector<std::string> systemExtensions, bool ignoreCase)
{
    return {&kCamera, std::move(systemExtensions), ignoreCase};
}

}  // namespace pairsweep
