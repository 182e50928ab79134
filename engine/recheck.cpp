// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "recheck.h"

#include "rules/rule.h"

#include <string>

namespace pairsweep {

Recheck::Recheck(const Folder& folder, const MatchRule& rule)
    : folder_(folder)
    , check_(rule.pairing->check(folder, rule))
{
}

Recheck::~Recheck() = default;

std::optional<Doubt> Recheck::beforeStep(std::string_view systemName, const EntryStamp& listed,
                                         const CapturedPair& headers, std::size_t& raw)
{
    pin_.release();
    if (std::optional<Doubt> doubt = check_->beforeStep(systemName, listed, headers, raw))
        return doubt;
    return pinned(systemName, listed, headers);
}

std::optional<Doubt> Recheck::pinned(std::string_view systemName, const EntryStamp& listed, const CapturedPair& headers)
{
    const std::string name(systemName);
    // Gone since its header was read (another pass took it, say), or not to
    // be looked up: the system's own reason, as where its header is read.
    if (const int error = pin_.hold(folder_.fd(), name, folder_.keeping()))
        return Doubt{errorText(error), error};
    if (!pin_.holds())
        return std::nullopt;
    const EntryStamp held = stampOf(pin_.status());
    if (!sameFile(listed, held, folder_.keeping()))
        return Doubt{kChangedSinceScan};
    // The file whose header was read, if the driver still gives it the
    // number it had then; where it has given it another since, the header
    // is read again, from the file held now, and must say the same. (A
    // listed link is read through: what was read is not what moves.)
    const CapturedFile& read = headers.jpeg;
    if (read.state != CapturedFile::State::Read || listed.type == S_IFLNK || sameObject(held, read.stamp))
        return std::nullopt;
    const CapturedFile again = captureListedJpeg(folder_.fd(), name, listed, folder_.keeping());
    if (again.state != CapturedFile::State::Read || again.outcome != read.outcome || again.capture != read.capture
        || again.content != read.content || !sameObject(again.stamp, held))
        return Doubt{kChangedSinceScan};
    return std::nullopt;
}

std::optional<Doubt> Recheck::prove(std::string_view systemName, const EntryStamp& listed, const struct stat& left,
                                    const CapturedPair& headers, std::size_t raw, int movedFolder,
                                    const std::string& movedName)
{
    // What left is the file listed: the file whose header was read, with the
    // whole listed status, right before the step. Where the mount keeps no
    // numbers, the entry held since then proves it only where nothing but
    // this mount writes the medium and what moved kept the held number.
    // Elsewhere some drivers give a file the number of its place, or keep a
    // name's number for whatever file a server put there, and a new one to a
    // file moved, so that the number says nothing either way: what moved
    // must begin with the very bytes read with its header. Only a listed
    // link, which moves itself and not the file read through it, is known by
    // the entry held alone.
    const CapturedFile& read = headers.jpeg;
    const Keeping& keeping = folder_.keeping();
    const bool heldMoved = keeping.heldNumbers && pin_.holds() && pin_.isWhatMoved(left);
    const bool byContent = !keeping.numbers && !heldMoved && read.read() && listed.type != S_IFLNK;
    const bool same = sameFileMoved(listed, stampOf(left), keeping) && (byContent || pin_.isWhatMoved(left));
    pin_.release();
    if (!same)
        return Doubt{kChangedSinceScan};
    if (byContent) {
        ContentDigest moved;
        int error = 0;
        if (!contentOfEntry(movedFolder, movedName, moved, error))
            return failedLookup(error, kChangedSinceScan);
        if (moved != read.content)
            return Doubt{kChangedSinceScan};
    }
    return check_->prove(systemName, left, headers, raw);
}

void Recheck::acted(std::string_view systemName)
{
    check_->acted(systemName);
}

}  // namespace pairsweep
