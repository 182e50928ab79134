// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The window's own texts on the status line, besides the engine's: how far
// Clean is while it works, and the sentences that follow the engine's last
// text where there is more to tell. Numbers are plain decimal digits.
#pragma once

#include <QString>

#include <cstddef>

// "Deleting JPEG files: 120 of 3000 done", and ", 2 kept" once any stayed.
QString cleanProgressText(std::size_t done, std::size_t listed, std::size_t kept);
// Follows "N JPEG file(s) deleted" where files stayed: "2 JPEG file(s) stayed
// in the list".
QString stayedText(std::size_t stayed);
// Follows a scan's count and total where files were passed over for the case
// of their names' ending: "3 file name(s) end in .JPG, .jpeg or the like:
// only .jpg in lower case is taken here".
QString otherJpegNamesText(std::size_t names);
// Follow a scan's count and total where the scan put back files that a
// stopped Clean had left aside: "1 file(s) that a stopped Clean had taken from
// their names are back in place", and where some could not go back.
QString putBackText(std::size_t files);
QString leftAsideText(std::size_t files);
// A sentence after the one before it, which ends without a full stop.
QString withSentence(const QString& text, const QString& sentence);
