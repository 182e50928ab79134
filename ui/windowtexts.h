// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The window's own texts on the status line, besides the engine's: how far
// Clean is while it works, and the sentences that follow the engine's last
// text where there is more to tell. Numbers are plain decimal digits.
#pragma once

#include "opener.h"
#include "statustext.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// "Deleting JPEG files: 120 of 3000 done" ("Moving JPEG files to the trash:
// …" for the trash), ", 2 kept" once any stayed, and the time left where
// given (", about 40 s left").
QString cleanProgressText(std::size_t done, std::size_t listed, std::size_t kept, pairsweep::Removal removal,
                          const QString& timeLeft = {});
// An estimate of the time left: "about 8 s left", "about 40 s left" (to 5 s
// above 10 s), "about 3 min left" (from a minute up).
QString timeLeftText(long long milliseconds);
// Follows "N JPEG file(s) deleted" where Stop ended Clean: "Stopped: 88
// listed file(s) left as they were".
QString stoppedText(std::size_t notReached);
// Follows "N JPEG file(s) moved to the trash" where a trash on another disk
// or card took files: moving them there frees no room on it.
QString otherMountTrashText(const QString& trash);
// Below the delete confirmation's details: what each of its buttons does.
QString deleteButtonsText();
// Follows "N JPEG file(s) deleted" where files stayed: "2 JPEG file(s) stayed
// in the list".
QString stayedText(std::size_t stayed);
// Follow a scan's count and total where the scan put back files that a
// stopped Clean had left aside: "1 file(s) that a stopped Clean had taken from
// their names are back in place", and where some could not go back.
QString putBackText(std::size_t files);
QString leftAsideText(std::size_t files);
// Follows a scan's count and total where folders could not be read, naming
// the first: "1 folder(s) could not be read: /photos/absent does not exist",
// "3 folder(s) could not be read, the first /photos/a: Permission denied; …".
// The folder scanned is told apart: it does not exist, is not a folder, or
// cannot be read; a folder below it is given with the system's reason.
QString unreadableFoldersText(std::size_t folders, const QString& first, const QString& reason, int error,
                              bool scannedFolder);
// The folders that could not be read, one a line with the system's reason,
// the first few of them where there are many.
QString unreadableFoldersList(const std::vector<std::pair<QString, QString>>& folders, std::size_t all);
// Follows a scan that listed nothing, without its subfolders, in a folder
// that holds some: "2 subfolder(s) were not searched: tick "Include
// subfolders" to search them as well".
QString subfoldersNotSearchedText(std::size_t folders);
// Follows the count and total of the rows left once rows were taken off the
// list: "2 JPEG file(s) kept: off the list, and left untouched".
QString keptOutText(std::size_t rows);
// Where the desktop's opener could not be started, for the reason given, and
// what to do about it: "Nothing was opened: the desktop's opener xdg-open is
// not installed (the package xdg-utils has it)".
QString openerFailedText(pairsweep::OpenerError::Reason reason, const QString& program);
// Follows the status text while a row that stayed in Clean is selected.
QString selectedStayedText(const QString& reason);
// Below the delete confirmation's own text: what goes and where the list was
// made, and, where given, the folder the field now names and the extension
// now chosen, which differ from those of the list.
struct ListedScan {
    std::size_t files = 0;
    QString size;  // the size text
    QString folder;
    QString extension;
    bool subfolders = false;
    bool anyCase = false;  // names compared in any case ("Match case" unticked)
};
QString deleteDetailsText(const ListedScan& scan, const std::optional<QString>& otherFolder,
                          const std::optional<QString>& otherExtension);
// A sentence after the one before it, which ends without a full stop.
QString withSentence(const QString& text, const QString& sentence);
