// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The box an error that escapes an event handler ends up in: it offers to
// carry on (OK) or to end the program (Cancel).
#pragma once

#include <QString>

// "<message>.\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program."
QString unhandledErrorText(const QString& message);

// Shows the box over the active window; true for OK.
bool showUnhandledErrorBox(const QString& title, const QString& text);
