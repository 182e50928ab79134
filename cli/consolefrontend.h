// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The command line's side of the scan and of the removal: listed paths go to
// standard output, status texts and every failure to standard error,
// terminal or not.
#pragma once

#include "listedfiles.h"
#include "options.h"
#include "removal.h"
#include "scan.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace pairsweep::cli {

// The text (in the locale's encoding, the paths in it the file system's
// bytes) as it may be written to the file descriptor: unchanged, but with
// control characters shown as "?" when the descriptor is a terminal, where a
// name's control characters could rewrite the screen.
std::string shownOn(int fd, const std::string& text);

// Shows status texts on standard error: every one with --verbose; on a
// terminal, one line overwritten in place; elsewhere only the last one.
class StatusOutput {
public:
    explicit StatusOutput(bool verbose);
    void show(const std::string& text);
    // Clears the progress line so that other output can start at column 0.
    void clearProgress();
    // Leaves the last text on a line of its own.
    void finish();

private:
    void draw(bool force);

    bool verbose_;
    bool terminal_;
    bool drawn_ = false;
    std::string text_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

class ConsoleFrontEnd final : public ScanRequest, public FileSink, public ScanProgress, public RemovalProgress {
public:
    explicit ConsoleFrontEnd(const Options& options);

    // The scan.
    MatchRule rule() override { return rule_; }
    bool includeSubfolders() override { return options_.subfolders; }
    void append(const std::shared_ptr<const ScannedFolder>& folder, const FoundFile& file) override;
    std::size_t count() const override { return listed_; }
    void setStatusText(const std::string& text) override;
    bool keepGoing() override { return true; }
    void folderUnreadable(const std::string& path, const std::string& reason) override;
    void foundAside(const std::string& path, const std::string& reason) override;

    // The removal.
    void removed(std::size_t position) override;
    void stays(std::size_t position, const std::string& reason) override;
    bool stopRequested() override;

    const Options& options() const { return options_; }
    StatusOutput& status() { return status_; }
    // Kept only when they are to be deleted or moved: a plain listing
    // writes each path out and needs no more than the count.
    const ListedFiles& files() const { return files_; }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    const Options& options_;
    const MatchRule rule_;
    StatusOutput status_;
    bool stdoutIsTerminal_;
    ListedFiles files_;
    std::size_t listed_ = 0;
    std::vector<std::string> failures_;  // newest first, as the pass meets them
};

// The signal that asked a removal to stop, or 0; set by the handlers that
// StopOnSignals installs.
int stopSignal();

// While it lives, SIGINT, SIGTERM, SIGHUP (the terminal gone) and SIGQUIT let
// the file in hand be finished and then stop the removal, instead of ending
// the program in the middle of it.
class StopOnSignals {
public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction previous_[std::size(kSignals)]{};
};

}  // namespace pairsweep::cli
