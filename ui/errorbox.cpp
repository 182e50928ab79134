// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "errorbox.h"

#include <QApplication>
#include <QMessageBox>

// Words the question about an escaped error and asks it in a modal box.
QString unhandledErrorText(const QString& message)
{
    QString first = message;
    // "Disk full" becomes "Disk full."; an empty message gets no full stop.
    if (!first.isEmpty() && !first.endsWith('.'))
        first += '.';
    return first + "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
}

bool showUnhandledErrorBox(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    // Escape counts as the Cancel button, so dismissing the box that way also answers false.
    return box.exec() == QMessageBox::Ok;
}
