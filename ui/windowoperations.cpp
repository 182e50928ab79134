// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "windowoperations.h"

#include "filelistmodel.h"
#include "pathencoding.h"
#include "shownpath.h"
#include "ui_tform1.h"

#include <QCoreApplication>

namespace {

// How often the window repaints while Clean runs: often enough that it never
// looks hung, each time showing the rows gone meanwhile in one batch.
constexpr int kRemovalRepaintMilliseconds = 50;

}  // namespace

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
        showRows();
        shownRowsAge_.start();
    }
    const unsigned long long started = scansStarted_;
    QCoreApplication::processEvents();
    return !abandoned_ && scansStarted_ == started;
}

void WindowOperations::stillWaiting()
{
    // Repaint, and show the rows found so far; input waits until the scan
    // lets events through before its next subfolder, where a click on Scan
    // may start over.
    showRows();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WindowOperations::removalStarting()
{
    removalStopped_ = false;
    removalReached_ = files_.count();
    paintedAge_.invalidate();
}

bool WindowOperations::stopRequested()
{
    // Before each file. The window takes no input meanwhile (TForm1 blocks
    // it), so handling events here only repaints, and carries a close of the
    // window, which ends the pass here.
    if (!paintedAge_.isValid() || paintedAge_.elapsed() >= kRemovalRepaintMilliseconds) {
        paintedAge_.start();
        showRows();
        // The next row to go stays in view, so that the list is seen to
        // lose its rows from the last up.
        if (removalReached_ > 0)
            form_.lbFiles->scrollTo(files_.index(static_cast<int>(removalReached_ - 1)));
        QCoreApplication::processEvents();
    }
    return removalStopped_;
}

void WindowOperations::showRows()
{
    // The list lays its rows out again on a zero timer, which the toolkit
    // runs only once no other event is waiting; with the window busy it may
    // not run until the command ends, leaving the list blank meanwhile.
    if (files_.showChanges())
        form_.lbFiles->doItemsLayout();
}

void WindowOperations::removed(std::size_t position)
{
    removalReached_ = position;
    files_.removeAt(position);
}

void WindowOperations::stays(std::size_t position, const std::string& reason)
{
    removalReached_ = position;
    files_.setDeletionFailure(position, reason);
}

void WindowOperations::mediumGone(std::size_t position, const std::string& reason)
{
    stays(position, reason);
}
