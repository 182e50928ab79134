// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The check both JPEG rules make of a JPEG file's step: before it, what the
// headers of the file and of its RAW files say of the pair; after it, that a
// RAW file is beside it now, is not the file itself, and is the very file
// whose header was read.
#pragma once

#include "rules/rule.h"

namespace pairsweep {

class JpegCheck : public RuleCheck {
public:
    JpegCheck(const Folder& folder, const MatchRule& rule);

    std::optional<Doubt> beforeStep(std::string_view systemName, const EntryStamp& listed, const CapturedPair& headers,
                                    std::size_t& raw) override;
    std::optional<Doubt> prove(std::string_view systemName, const struct stat& left, const CapturedPair& headers,
                               std::size_t raw) override;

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
                                    const EntryStamp& jpeg) const;
};

}  // namespace pairsweep
