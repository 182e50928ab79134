#include "errorbox.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace {

bool showErrorBox(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

}  // namespace

std::function<bool(const QString&, const QString&)> askUnhandledError = showErrorBox;

QString unhandledErrorText(const QString& message)
{
    QString first = message;
    if (!first.isEmpty() && !first.endsWith('.'))
        first += '.';
    return first + "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
}

void reportUnhandledError(const QString& message)
{
    const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (askUnhandledError(title, unhandledErrorText(message)))
        return;
    std::fflush(nullptr);
    std::_Exit(0);
}
