// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The application object: reports what a handler lets escape, and hands the
// items a desktop asks it to open to the window.
#pragma once

#include <QApplication>

class TForm1;

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Asks about the message; returns on OK, ends the program at once with
    // status 0 on Cancel.
    void reportUnhandledError(const QString& message);

protected:
    bool event(QEvent* event) override;
    // Shows the box for an error that escaped a handler and answers true for
    // OK. A seam, in the form tform1.h describes: tests override it.
    virtual bool askUnhandledError(const QString& title, const QString& text);
};

// Hands the launch arguments after the program's name (the items a desktop
// entry's %F names) to the window, once it is shown. They are read from argv
// as bytes: the toolkit's decoded argument list turns a name that is not
// UTF-8 into another one. Pass argv as the application object left it, with
// the toolkit's own options taken out.
void deliverLaunchArguments(TForm1& window, int argc, char* argv[]);
