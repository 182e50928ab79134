// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "shownpath.h"

#include "pathencoding.h"

// Decodes the bytes by way of UTF-8 into UTF-16, then replaces control characters and separators
// unit for unit in place, so the length stays and surrogate pairs pass untouched.
QString shownPath(std::string_view bytes)
{
    const std::string utf8 = pairsweep::fromSystemPath(bytes);
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    for (QChar& c : text) {
        const char16_t code = c.unicode();
        // The symbols follow the order of the C0 codes, so an offset is enough: escape, 0x1b,
        // becomes 0x241b.
        if (code < 0x20)
            c = QChar(char16_t(0x2400 + code));
        else if (code == 0x7f)
            c = QChar(char16_t(0x2421));
        else if (c.category() == QChar::Other_Control || code == 0x2028 || code == 0x2029)
            c = QChar(char16_t(0x2426));
    }
    return text;
}
