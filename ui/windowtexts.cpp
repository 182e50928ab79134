// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "windowtexts.h"

#include <algorithm>
#include <cerrno>

namespace {

// Turns the counts in the texts below into plain digits without group separators. The cast picks
// one QString::number overload whichever unsigned type std::size_t is on the platform.
QString number(std::size_t value)
{
    return QString::number(static_cast<qulonglong>(value));
}

}  // namespace

QString cleanProgressText(std::size_t done, std::size_t listed, std::size_t kept, pairsweep::Removal removal,
                          const QString& timeLeft)
{
    // The parentheses keep the whole choice together, since + binds tighter than ?:. Every removal
    // other than Trash gets the deleting wording.
    QString text =
        QString(removal == pairsweep::Removal::Trash ? "Moving JPEG files to the trash: " : "Deleting JPEG files: ")
        + number(done) + " of " + number(listed) + " done";
    if (kept > 0)
        text += ", " + number(kept) + " kept";
    if (!timeLeft.isEmpty())
        text += ", " + timeLeft;
    return text;
}

QString timeLeftText(long long milliseconds)
{
    // A negative estimate counts as zero, and a started second counts as a whole one: 1 ms gives
    // 1, 1001 ms gives 2.
    long long seconds = (std::max(milliseconds, 0LL) + 999) / 1000;
    if (seconds < 60) {
        // Integer division rounds to the nearest multiple of 5: 12 gives 14 / 5 * 5 = 10, and 13
        // gives 15.
        if (seconds > 10)
            seconds = (seconds + 2) / 5 * 5;
        // An estimate of zero still reads as 1 s.
        return "about " + QString::number(std::max(seconds, 1LL)) + " s left";
    }
    // Rounds to the nearest minute, halves up: 89 s gives 119 / 60 = 1, 90 s gives 2.
    return "about " + QString::number((seconds + 30) / 60) + " min left";
}

QString stoppedText(std::size_t notReached)
{
    return "Stopped: " + number(notReached) + " listed file(s) left as they were";
}

QString otherMountTrashText(const QString& trash)
{
    return "The files moved to " + trash + " still take up room on that disk or card until its trash is emptied";
}

QString deleteButtonsText()
{
    return QStringLiteral(
        "Yes deletes them for good. Move to Trash moves them to the trash, from where the file "
        "manager can restore them. Cancel leaves them all where they are.");
}

QString stayedText(std::size_t stayed)
{
    return number(stayed) + " JPEG file(s) stayed in the list";
}

QString putBackText(std::size_t files)
{
    return number(files) + " file(s) that a stopped Clean had taken from their names are back in place";
}

QString leftAsideText(std::size_t files)
{
    // The ellipsis is not ASCII: QString decodes the literal as UTF-8, so this source has to stay
    // in that encoding.
    return number(files) + " file(s) that a stopped Clean had taken from their names could not go back: they are in"
           + " the folders named .pairsweep-aside-… beside them";
}

// Expects at least one folder, as first is named in both wordings. The error code matters only
// when scannedFolder is set; otherwise the reason alone is shown.
QString unreadableFoldersText(std::size_t folders, const QString& first, const QString& reason, int error,
                              bool scannedFolder)
{
    QString named = first + ": " + reason;
    if (scannedFolder) {
        if (error == ENOENT)
            named = first + " does not exist";
        else if (error == ENOTDIR)
            named = first + " is not a folder";
        else
            named = first + " cannot be read (" + reason + ")";
    }
    // With a single folder the line already tells everything, so the hint about the pointer is
    // left out.
    if (folders == 1)
        return "1 folder(s) could not be read: " + named;
    return number(folders) + " folder(s) could not be read, the first " + named
           + "; the pointer resting on this line shows them all";
}

QString unreadableFoldersList(const std::vector<std::pair<QString, QString>>& folders, std::size_t all)
{
    QString text = QStringLiteral("Folders that could not be read:");
    for (const auto& [folder, reason] : folders)
        text += "\n" + folder + ": " + reason;
    // The list may hold fewer folders than all counts: 10 given of 12 ends with "and 2 more". The
    // test also keeps the unsigned subtraction from wrapping round.
    if (all > folders.size())
        text += "\nand " + number(all - folders.size()) + " more";
    return text;
}

QString subfoldersNotSearchedText(std::size_t folders)
{
    return number(folders) + " subfolder(s) were not searched: tick \"Include subfolders\" to search them as well";
}

QString keptOutText(std::size_t rows)
{
    return number(rows) + " JPEG file(s) kept: off the list, and left untouched";
}

QString openerFailedText(pairsweep::OpenerError::Reason reason, const QString& program)
{
    switch (reason) {
    case pairsweep::OpenerError::Reason::NotFound:
        return "Nothing was opened: the desktop's opener " + program
               + " is not installed (the package xdg-utils has it)";
    case pairsweep::OpenerError::Reason::NotExecutable:
        return "Nothing was opened: the desktop's opener " + program + " cannot be run";
    // Leaves the switch for the general wording below, which also ensures that every path returns
    // a text.
    case pairsweep::OpenerError::Reason::NotStarted: break;
    }
    return "Nothing was opened: the system could not start the desktop's opener " + program;
}

QString selectedStayedText(const QString& reason)
{
    return "The selected file stayed: " + reason;
}

// Compares nothing itself: an optional that holds a value, even an empty one, is reported as
// differing from the list, so the caller passes only what differs.
QString deleteDetailsText(const ListedScan& scan, const std::optional<QString>& otherFolder,
                          const std::optional<QString>& otherExtension)
{
    if (scan.files == 0)
        return QStringLiteral("No JPEG file is listed: nothing will be deleted.");
    // Left without a full stop, because a clause about the changed fields may follow; the return
    // adds it.
    QString text = number(scan.files) + " JPEG file(s), " + scan.size + ", found in " + scan.folder
                   + (scan.subfolders ? " and its subfolders" : "") + " beside their " + scan.extension + " files"
                   + (scan.anyCase ? ", names in any case" : "");
    // Tested before the single cases, which would otherwise match first and drop the other field.
    if (otherFolder && otherExtension)
        text += "; the folder field now shows " + *otherFolder + " and the extension reads " + *otherExtension
                + ", neither of which the list was made with";
    else if (otherFolder)
        text += "; the folder field now shows " + *otherFolder + ", which the list was not made in";
    else if (otherExtension)
        text += "; the extension now reads " + *otherExtension + ", which the list was not made with";
    return text + ".";
}

// The first text must not bring its own full stop, as deleteDetailsText does, or two would stand
// together. None is added at the end, so the result can be passed in again with a further
// sentence.
QString withSentence(const QString& text, const QString& sentence)
{
    return text + ". " + sentence;
}
