// The one place an error that escapes an event handler ends up: a box that
// offers to carry on (OK) or to end the program (Cancel).
#pragma once

#include <QString>

#include <functional>

// "<message>.\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program."
QString unhandledErrorText(const QString& message);

// Shows the box for the message; returns on OK, ends the program with
// status 0 on Cancel.
void reportUnhandledError(const QString& message);

// Shows the box and answers true for OK. Tests replace it.
extern std::function<bool(const QString& title, const QString& text)> askUnhandledError;
