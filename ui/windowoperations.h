// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The engine's side of the window: what a scan asks, where its files go and
// what it and the removal pass show, carried out on the window's controls.
// The window keeps one of these to itself and hands it to the scan and the
// removal pass; nothing outside ui/ sees it.
#pragma once

#include "removal.h"
#include "scan.h"

#include <QElapsedTimer>

#include <cstddef>
#include <string>

namespace Ui {
class TForm1;
}
class FileListModel;

// Leaves processEvents() once the window has been closed during a scan, so
// that the scan ends there instead of walking on unseen. The handler that
// started the scan catches it.
struct ScanAbandoned {};

class WindowOperations final : public pairsweep::ScanRequest,
                               public pairsweep::FileSink,
                               public pairsweep::ScanProgress,
                               public pairsweep::RemovalProgress {
public:
    WindowOperations(Ui::TForm1& form, FileListModel& files);
    WindowOperations(const WindowOperations&) = delete;
    WindowOperations& operator=(const WindowOperations&) = delete;

    // From now on every keepGoing() throws ScanAbandoned, in the scan
    // running now and in any started later.
    void abandonScans() { abandoned_ = true; }

    pairsweep::MatchRule rule() override;
    bool includeSubfolders() override;
    void append(const std::shared_ptr<const pairsweep::ScannedFolder>& folder,
                const pairsweep::FoundFile& file) override;
    std::size_t count() const override;
    void setStatusText(const std::string& text) override;
    bool keepGoing() override;
    void removed(std::size_t position) override;

private:
    Ui::TForm1& form_;
    FileListModel& files_;
    QElapsedTimer shownRowsAge_;  // since rows were last shown during a scan
    bool abandoned_ = false;
};
