// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// A folder that the select-folder dialog answered, found again by its bytes.
//
// The toolkit hands file names over as text, decoded as UTF-8 whatever the
// locale: a name that is not UTF-8 cannot come back as it was (the toolkit's
// own dialog does not even list it, a desktop's dialog may show it with
// U+FFFD in place of the odd bytes), and then reads like another name. So
// each part of the answer is looked up among the real entries of the folder
// above it, as the entry that reads as that part; where two read the same,
// nobody can tell which was meant, and none is taken.
#pragma once

#include <QString>

#include <string>
#include <string_view>

struct ChosenFolder {
    enum class Outcome { Found, Gone, Ambiguous };
    Outcome outcome = Outcome::Gone;
    std::string path;  // the file system's bytes, when found
    // Where it was lost: the folder above the part that was gone or read
    // the same as another entry, and that part as the toolkit gave it.
    std::string parent;
    QString part;
};

// How the toolkit reads a name of the file system, or a path, as text.
QString toolkitText(std::string_view bytes);

// The folder that the toolkit's text for an absolute path stands for.
ChosenFolder findChosenFolder(const QString& chosen);

// Text that the toolkit reads as these bytes, for a path handed to it (where
// a dialog starts): the path itself where its bytes come back unchanged,
// else the nearest folder above it whose bytes do; empty when there is none.
QString toolkitPathNear(const std::string& path);
