// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "windowoperations.h"

#include "filelistmodel.h"
#include "pathencoding.h"
#include "shownpath.h"
#include "ui_tform1.h"
#include "windowtexts.h"

#include <QCoreApplication>

WindowOperations::WindowOperations(Ui::TForm1& form, FileListModel& files)
    : form_(form)
    , files_(files)
{
}

pairsweep::MatchRule WindowOperations::rule()
{
    // The extension exactly as typed, in the file system's encoding.
    std::string extension = pairsweep::toSystemPath(form_.comboExtension->currentText().toStdString());
    if (form_.cbMatchCase->isChecked())
        return pairsweep::MatchRule::companion(std::move(extension));
    // What the command line's -i takes: names ending in .jpg or .jpeg in any
    // case beside a RAW file whose extension matches in any case, compared as
    // the folder lists them.
    return pairsweep::MatchRule::pairs({std::move(extension)}, /*ignoreCase=*/true);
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
    passTold_ = removing_;
    // The texts name folders, which may hold control characters.
    form_.StatusBar1->setSimpleText(shownPath(text));
}

bool WindowOperations::keepGoing()
{
    waitEnded();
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

void WindowOperations::folderUnreadable(const std::string& path, const std::string& reason)
{
    if (unreadable_.empty())
        firstUnreadablePath_ = path;
    if (unreadable_.size() >= kUnreadableFoldersNamed)
        return;
    // The folder as the user would type it: no "/" at its end but for "/".
    const std::string folder = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    unreadable_.emplace_back(shownPath(folder), shownPath(reason));
}

void WindowOperations::stillWaiting()
{
    // Repaint, and show the rows found so far. Until the scan lets events
    // through again, before its next subfolder (where a click on Scan may
    // start over), the window takes no input and its controls show it.
    if (!waitHeld_)
        waitHeld_.emplace(*form_.lbFiles->window(), inputControls());
    showRows();
    QCoreApplication::processEvents();
}

std::vector<QWidget*> WindowOperations::inputControls() const
{
    return {form_.editPath,     form_.editPath->button(),
            form_.cbSubfolders, form_.comboExtension,
            form_.cbMatchCase,  form_.Scan,
            form_.Clean,        form_.lbFiles};
}

void WindowOperations::removalStarting(std::size_t listed, pairsweep::Removal removal)
{
    removing_ = true;
    removal_ = removal;
    removalAge_.start();
    passTold_ = false;
    listed_ = listed;
    handled_ = 0;
    kept_ = 0;
    removalReached_ = listed;
    showRemovalProgress();
}

void WindowOperations::removalEnded()
{
    removing_ = false;
}

void WindowOperations::showRemovalProgress()
{
    // What the pass told comes in batches, a few a second at most: each
    // lays the list out again, the rows gone meanwhile leaving at once.
    showRows();
    // The next row to go stays in view, so that the list is seen to lose its
    // rows from the last up.
    if (removalReached_ > 0)
        form_.lbFiles->scrollTo(files_.index(static_cast<int>(removalReached_ - 1)));
    // Once the pass has said how it ended, that is what shows.
    if (passTold_)
        return;
    // The time left, once the files done so far took long enough to go by.
    QString timeLeft;
    const qint64 elapsed = removalAge_.elapsed();
    if (handled_ > 0 && handled_ < listed_ && elapsed >= kEstimateAfterMilliseconds)
        timeLeft = timeLeftText(static_cast<long long>(
            static_cast<double>(elapsed) * static_cast<double>(listed_ - handled_) / static_cast<double>(handled_)));
    form_.StatusBar1->setSimpleText(cleanProgressText(handled_, listed_, kept_, removal_, timeLeft));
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
    ++handled_;
    files_.removeAt(position);
}

void WindowOperations::stays(std::size_t position, const std::string& reason)
{
    removalReached_ = position;
    ++handled_;
    ++kept_;
    files_.setDeletionFailure(position, reason);
}

void WindowOperations::mediumGone(std::size_t position, const std::string& reason)
{
    stays(position, reason);
}
