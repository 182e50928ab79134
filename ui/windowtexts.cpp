// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "windowtexts.h"

namespace {

// The cast picks one QString::number overload whatever type size_t is; the result ignores the
// locale, so 3000 gives "3000" without a group separator.
QString number(std::size_t value)
{
    return QString::number(static_cast<qulonglong>(value));
}

}  // namespace

QString cleanProgressText(std::size_t done, std::size_t listed, std::size_t kept)
{
    QString text = "Deleting JPEG files: " + number(done) + " of " + number(listed) + " done";
    // WindowOperations counts a kept file in done as well, so 120 done with 2 kept means 118
    // removed.
    if (kept > 0)
        text += ", " + number(kept) + " kept";
    return text;
}

QString stayedText(std::size_t stayed)
{
    return number(stayed) + " JPEG file(s) stayed in the list";
}

QString otherJpegNamesText(std::size_t names)
{
    return number(names) + " file name(s) end in .JPG, .jpeg or the like: only .jpg in lower case is taken here";
}

QString putBackText(std::size_t files)
{
    return number(files) + " file(s) that a stopped Clean had taken from their names are back in place";
}

QString leftAsideText(std::size_t files)
{
    // QString decodes these literals as UTF-8, so the ellipsis needs this source saved in that
    // encoding.
    return number(files) + " file(s) that a stopped Clean had taken from their names could not go back: they are in"
           + " the folders named .pairsweep-aside-… beside them";
}

QString withSentence(const QString& text, const QString& sentence)
{
    // Only the joining full stop is added, so results can be chained: "a", "b", then "c" give "a.
    // b. c".
    return text + ". " + sentence;
}
