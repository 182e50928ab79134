// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// What the engine asks of the window it works for. The real window, the
// command-line front end and the tests each implement these.
#pragma once

#include "folder.h"

#include <cstddef>
#include <string>

namespace pairsweep {

// The operations a scan needs.
class ScanWindow {
public:
    virtual ~ScanWindow() = default;
    virtual void setStatusText(const std::string& text) = 0;
    virtual std::string companionExtension() = 0;
    virtual void appendFile(const ListedFile& file) = 0;
    virtual std::size_t fileCount() = 0;
    virtual bool includeSubfolders() = 0;
    // Lets the toolkit handle pending repaints and input before returning.
    // Called before each subfolder is entered, after its "Scanning ... "
    // text has been written.
    //
    // It may throw to abandon the scan. The window throws its ScanAbandoned
    // once it has been closed; apart from that only std::bad_alloc can come
    // out of it there, since the application object reports whatever an
    // event handler lets escape. The scan catches nothing: while the
    // exception leaves ScanFolder unchanged, every folder the scan holds
    // open is closed and any read-ahead threads are stopped and joined. The
    // files appended so far stay appended, their sizes stay in the total,
    // and the status line keeps the last text written.
    virtual void processEvents() = 0;
};

// The operations the deletion pass needs.
class CleanWindow {
public:
    virtual ~CleanWindow() = default;
    virtual std::size_t fileCount() = 0;
    virtual ListedFile fileAt(std::size_t position) = 0;
    virtual void removeFileAt(std::size_t position) = 0;
    virtual void setStatusText(const std::string& text) = 0;
    // The file at this position stays, for the reason given. The window need
    // not say anything: the entry staying in the list tells the user.
    virtual void deletionFailed(std::size_t /*position*/, const std::string& /*reason*/) {}
};

}  // namespace pairsweep
