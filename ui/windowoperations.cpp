// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "windowoperations.h"

#include "filelistmodel.h"
#include "shownpath.h"
#include "ui_tform1.h"

#include <QCoreApplication>

WindowOperations::WindowOperations(Ui::TForm1& form, FileListModel& files)
    : form_(form)
    , files_(files)
{
}

void WindowOperations::setStatusText(const std::string& text)
{
    // The texts name folders, which may hold control characters.
    form_.StatusBar1->setSimpleText(shownPath(text));
}

std::string WindowOperations::companionExtension()
{
    return form_.comboExtension->currentText().toStdString();
}

void WindowOperations::appendFile(const pairsweep::ListedFile& file)
{
    files_.append(file);
}

std::size_t WindowOperations::fileCount()
{
    return files_.count();
}

bool WindowOperations::includeSubfolders()
{
    return form_.cbSubfolders->isChecked();
}

void WindowOperations::processEvents()
{
    // Showing new rows lays the whole list out again: a few times a second
    // keeps the list moving without costing more than the scan itself.
    if (!shownRowsAge_.isValid() || shownRowsAge_.elapsed() >= 100) {
        files_.settle();
        shownRowsAge_.start();
    }
    const unsigned long long started = scansStarted_;
    QCoreApplication::processEvents();
    if (abandoned_ || scansStarted_ != started)
        throw ScanAbandoned();
}

pairsweep::ListedFile WindowOperations::fileAt(std::size_t position)
{
    return files_.listedAt(position);
}

void WindowOperations::removeFileAt(std::size_t position)
{
    files_.removeAt(position);
}

void WindowOperations::deletionFailed(std::size_t position, const std::string& reason)
{
    files_.setDeletionFailure(position, reason);
}
