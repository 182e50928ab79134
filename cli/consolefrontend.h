// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The engine's window operations for the command line: listed paths go to
// standard output, status texts to standard error, terminal or not.
#pragma once

#include "options.h"
#include "windowops.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace pairsweep::cli {

// The UTF-8 text as it may be written to the file descriptor: in the
// locale's encoding, and with control characters shown as "?" when the
// descriptor is a terminal, where a name's control characters could rewrite
// the screen.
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

// Stands in for the window: keeps the list the deletion pass works on and
// writes what the window would show.
class ConsoleFrontEnd : public ScanWindow, public CleanWindow {
public:
    explicit ConsoleFrontEnd(const Options& options);

    void setStatusText(const std::string& text) override;
    std::string companionExtension() override { return options_.extensions.front(); }
    void appendFile(const ListedFile& file) override;
    std::size_t fileCount() override { return listed_ - removed_; }
    bool includeSubfolders() override { return options_.subfolders; }
    void processEvents() override {}
    ListedFile fileAt(std::size_t position) override { return files_.at(position); }
    void removeFileAt(std::size_t position) override;
    void deletionFailed(std::size_t position, const std::string& reason) override;

    // A removal that knows better than an errno value why an entry stays
    // says so here, right before it answers; the next failure takes it.

    const Options& options() const { return options_; }
    StatusOutput& status() { return status_; }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    const Options& options_;
    StatusOutput status_;
    bool stdoutIsTerminal_;
    // Kept only when they are to be deleted or moved: a plain listing
    // writes each path out and needs no more than the count.
    std::vector<ListedFile> files_;
    std::size_t listed_ = 0;
    std::size_t removed_ = 0;
    std::vector<std::string> failures_;  // newest first, as the pass meets them
};

}  // namespace pairsweep::cli
