// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The engine's side of the window: what a scan asks, where its files go and
// what it and the removal pass show, carried out on the window's controls.
// The window keeps one of these to itself and hands it to the scan and the
// removal pass; nothing outside ui/ sees it.
#pragma once

#include "busywindow.h"
#include "removal.h"
#include "scan.h"

#include <QElapsedTimer>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Ui {
class TForm1;
}
class FileListModel;

class WindowOperations final : public pairsweep::ScanRequest,
                               public pairsweep::FileSink,
                               public pairsweep::ScanProgress,
                               public pairsweep::RemovalProgress {
public:
    WindowOperations(Ui::TForm1& form, FileListModel& files);
    WindowOperations(const WindowOperations&) = delete;
    WindowOperations& operator=(const WindowOperations&) = delete;

    // The window has been closed during a scan: from now on keepGoing()
    // answers false, so that the scan ends there instead of walking on
    // unseen, in the scan running now and in any started later.
    void abandonScans() { abandoned_ = true; }
    // A scan starts: any scan it interrupts ends as soon as it is back from
    // letting events through, adding nothing more, so that the list, the
    // count and the total are the new scan's alone.
    void scanStarting()
    {
        ++scansStarted_;
        unreadable_.clear();
        firstUnreadablePath_.clear();
    }
    // Of the folders the last scan could not read, the first few, each with
    // the system's reason, as the eye reads them; the scan counts them all.
    const std::vector<std::pair<QString, QString>>& unreadableFolders() const { return unreadable_; }
    static constexpr std::size_t kUnreadableFoldersNamed = 40;
    // The first of them as the scan gave it: completed, system bytes.
    const std::string& firstUnreadablePath() const { return firstUnreadablePath_; }
    // A removal pass of this many files starts: from now on, until it ends,
    // the status line tells how far it is. The pass itself runs on another
    // thread; what it tells comes here on the window's.
    void removalStarting(std::size_t listed, pairsweep::Removal removal);
    void removalEnded();
    // Of the files the pass had, those it never came to.
    std::size_t notReached() const { return listed_ - handled_; }
    std::size_t kept() const { return kept_; }
    // Some of what the pass told has come: the rows gone show, the next ones
    // to go kept in view, and the status line counts them, and tells the
    // time left once Clean has run this long.
    void showRemovalProgress();
    static constexpr qint64 kEstimateAfterMilliseconds = 1000;

    // The controls that take the user's input, which Clean and a scan's
    // wait hold.
    std::vector<QWidget*> inputControls() const;
    // A scan that waited on the file system has gone on or ended: the window
    // takes input again.
    void waitEnded() { waitHeld_.reset(); }

    // The scan.
    pairsweep::MatchRule rule() override;
    bool includeSubfolders() override;
    void append(const std::shared_ptr<const pairsweep::ScannedFolder>& folder,
                const pairsweep::FoundFile& file) override;
    std::size_t count() const override;
    void setStatusText(const std::string& text) override;
    bool keepGoing() override;
    void folderUnreadable(const std::string& path, const std::string& reason) override;
    bool waitsAlive() const override { return true; }
    void stillWaiting() override;

    // The removal pass, as told on the window's thread.
    void removed(std::size_t position) override;
    void stays(std::size_t position, const std::string& reason) override;
    // The card or share went: the row in hand tells why the pass ended.
    void mediumGone(std::size_t position, const std::string& reason) override;

private:
    // Shows the rows listed and removed so far.
    void showRows();
    Ui::TForm1& form_;
    FileListModel& files_;
    QElapsedTimer shownRowsAge_;  // since rows were last shown during a scan
    std::optional<BusyWindow> waitHeld_;
    bool abandoned_ = false;
    bool removing_ = false;
    bool passTold_ = false;    // the pass has written its own text
    std::size_t listed_ = 0;   // of the removal pass
    std::size_t handled_ = 0;  // removed or kept so far
    std::size_t kept_ = 0;
    std::size_t removalReached_ = 0;  // the position the pass handled last
    pairsweep::Removal removal_ = pairsweep::Removal::Delete;
    QElapsedTimer removalAge_;
    unsigned long long scansStarted_ = 0;
    std::vector<std::pair<QString, QString>> unreadable_;
    std::string firstUnreadablePath_;
};
