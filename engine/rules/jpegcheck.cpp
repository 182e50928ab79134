// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "rules/jpegcheck.h"

#include <fcntl.h>

namespace pairsweep {
namespace {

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

// What the headers of a JPEG file about to go and of one of its RAW files
// say of the pair: nothing when the JPEG file may go for all they tell, else
// why it stays. Every JPEG rule and every front end decides by this alone.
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

}  // namespace

JpegCheck::JpegCheck(const Folder& folder, const MatchRule& rule)
    : folder_(folder)
    , rule_(rule)
{
}

std::optional<Doubt> JpegCheck::beforeStep(std::string_view /*systemName*/, const EntryStamp& /*listed*/,
                                           const CapturedPair& headers, std::size_t& raw)
{
    if (std::optional<Doubt> doubt = jpegDoubt(headers.jpeg))
        return doubt;
    // Another RAW file of the same name may yet hold the shot; of those that
    // do not, the one that tells most is named.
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

std::optional<Doubt> JpegCheck::prove(std::string_view systemName, const struct stat& left, const CapturedPair& headers,
                                      std::size_t raw)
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

std::optional<Doubt> JpegCheck::rawFileNow(std::string_view systemName, const std::string& name,
                                           const CapturedFile& read, const EntryStamp& jpeg) const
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
        return S_ISREG(found.st_mode) && found.st_size > 0 ? std::nullopt : std::optional<Doubt>(Doubt{kRawFileNoFile});
    if (!sameFile(read.stamp, stampOf(found), folder_.keeping()))
        return Doubt{kRawFileChanged};
    return std::nullopt;
}

}  // namespace pairsweep
