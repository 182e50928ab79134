// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "application.h"

#include "errorbox.h"
#include "tform1.h"

#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::askUnhandledError(const QString& title, const QString& text)
{
    return showUnhandledErrorBox(title, text);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // An exception from a handler is caught here, before it can unwind into Qt's event loop.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        reportUnhandledError(QString::fromUtf8(error.what()));
    } catch (...) {
        reportUnhandledError(QStringLiteral("Unknown error"));
    }
    // Reached only after OK in the error box, since Cancel ends the process; the event then counts
    // as not handled.
    return false;
}

void Application::reportUnhandledError(const QString& message)
{
    const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (askUnhandledError(title, unhandledErrorText(message)))
        return;
    // _Exit runs no destructors or atexit handlers and may leave stdio buffers unwritten, so all
    // output streams are flushed first.
    std::fflush(nullptr);
    std::_Exit(0);
}

bool Application::event(QEvent* event)
{
    // The desktop's request to open an item with this program (macOS).
    if (event->type() == QEvent::FileOpen && Form1) {
        // The window takes names as bytes, so the decoded file name is encoded back first.
        Form1->FormDropFiles({QFile::encodeName(static_cast<QFileOpenEvent*>(event)->file()).toStdString()});
        return true;
    }
    return QApplication::event(event);
}

void deliverLaunchArguments(TForm1& window, int argc, char* argv[])
{
    // With argc 3 the window gets argv[1] and argv[2]; with argc 1 it is not called at all.
    if (argc > 1)
        window.deliverWhenShown(std::vector<std::string>(argv + 1, argv + argc));
}
