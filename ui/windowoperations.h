// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The engine's window operations, carried out on the window's controls. The
// window keeps one of these to itself and hands it to the scan and the
// deletion pass; nothing outside ui/ sees it.
#pragma once

#include "windowops.h"

#include <QElapsedTimer>

#include <cstddef>
#include <string>

namespace Ui {
class TForm1;
}
class FileListModel;

// Leaves processEvents() once the window has been closed during a scan, so
// that the scan ends there instead of walking on unseen, and once another scan
// has started and ended during it, so that the list, the count and the total
// are that scan's alone. The handler that started the scan catches it.
struct ScanAbandoned {};

class WindowOperations final : public pairsweep::ScanWindow, public pairsweep::CleanWindow {
public:
    WindowOperations(Ui::TForm1& form, FileListModel& files);
    WindowOperations(const WindowOperations&) = delete;
    WindowOperations& operator=(const WindowOperations&) = delete;

    // From now on every processEvents() throws ScanAbandoned, in the scan
    // running now and in any started later.
    void abandonScans() { abandoned_ = true; }
    // A scan starts: any scan it interrupts throws ScanAbandoned as soon as
    // its processEvents() is back.
    void scanStarting() { ++scansStarted_; }

    void setStatusText(const std::string& text) override;
    std::string companionExtension() override;
    void appendFile(const pairsweep::ListedFile& file) override;
    std::size_t fileCount() override;
    bool includeSubfolders() override;
    void processEvents() override;
    pairsweep::ListedFile fileAt(std::size_t position) override;
    void removeFileAt(std::size_t position) override;
    void deletionFailed(std::size_t position, const std::string& reason) override;

private:
    Ui::TForm1& form_;
    FileListModel& files_;
    QElapsedTimer shownRowsAge_;  // since rows were last shown during a scan
    bool abandoned_ = false;
    unsigned long long scansStarted_ = 0;
};
