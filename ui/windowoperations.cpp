// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "windowoperations.h"

#include "filelistmodel.h"
#include "pathencoding.h"
#include "shownpath.h"
#include "ui_tform1.h"

#include <QCoreApplication>

WindowOperations::WindowOperations(Ui::TForm1& form, FileListModel& files)
    : form_(form)
    , files_(files)
{
}

pairsweep::MatchRule WindowOperations::rule()
{
    // The extension exactly as typed, in the file system's encoding.
    return pairsweep::MatchRule::companion(pairsweep::toSystemPath(form_.comboExtension->currentText().toStdString()));
}

bool WindowOperations::includeSubfolders()
{
    return form_.cbSubfolders->isChecked();
}

void WindowOperations::append(const std::shared_ptr<const pairsweep::ScannedFolder>& folder,
                              const pairsweep::FoundFile& file)
{
    files_.append(folder, file);
}

std::size_t WindowOperations::count() const
{
    return files_.count();
}

void WindowOperations::setStatusText(const std::string& text)
{
    // The texts name folders, which may hold control characters.
    form_.StatusBar1->setSimpleText(shownPath(text));
}

bool WindowOperations::keepGoing()
{
    // Showing new rows lays the whole list out again: a few times a second
    // keeps the list moving without costing more than the scan itself.
    if (!shownRowsAge_.isValid() || shownRowsAge_.elapsed() >= 100) {
        files_.settle();
        shownRowsAge_.start();
    }
    const unsigned long long started = scansStarted_;
    QCoreApplication::processEvents();
    return !abandoned_ && scansStarted_ == started;
}

void WindowOperations::removed(std::size_t position)
{
    files_.removeAt(position);
}

void WindowOperations::stays(std::size_t position, const std::string& reason)
{
    files_.setDeletionFailure(position, reason);
}
