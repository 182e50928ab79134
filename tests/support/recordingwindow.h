// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// A front end for the engine's tests: holds the list and the controls' values
// and records every call the scan and the removal pass make, in order.
#pragma once

#include "listedfiles.h"
#include "removal.h"
#include "scan.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pairsweep::testing {

class RecordingWindow : public ScanRequest, public FileSink, public ScanProgress, public RemovalProgress {
public:
    std::vector<std::string> files;       // paths as listed: the file system's bytes
    std::vector<FolderIdentity> folders;  // beside files, as the scan gave them
    ListedFiles listed;                   // the same files, as a removal pass reads them
    std::vector<std::string> statusTexts;
    mutable std::vector<std::string> calls;  // "status:...", "rule", "append:...", "count", ...
    std::vector<std::string> aside;          // what a stopped removal had left aside: put back, or why not
    std::vector<std::string> unreadable;     // "path: reason"
    std::string extension = "NEF";
    std::optional<MatchRule> otherRule;  // instead of the companion rule with extension
    bool subfolders = false;
    bool stop = false;  // what keepGoing() answers after onProcessEvents
    std::function<void()> onProcessEvents;
    std::function<void()> onSubfolders;  // when the subfolder flag is read

    // The scan.
    MatchRule rule() override
    {
        calls.push_back("rule");
        return otherRule ? *otherRule : MatchRule::companion(extension);
    }
    bool includeSubfolders() override
    {
        calls.push_back("subfolders");
        if (onSubfolders)
            onSubfolders();
        return subfolders;
    }
    void append(const std::shared_ptr<const ScannedFolder>& folder, const FoundFile& file) override
    {
        const std::string path = folder->systemPath + file.systemName;
        calls.push_back("append:" + path);
        files.push_back(path);
        folders.push_back(folder->identity);
        listed.append(folder, file);
    }
    std::size_t count() const override
    {
        calls.push_back("count");
        return files.size();
    }
    void setStatusText(const std::string& text) override
    {
        calls.push_back("status:" + text);
        statusTexts.push_back(text);
    }
    bool keepGoing() override
    {
        calls.push_back("events");
        if (onProcessEvents)
            onProcessEvents();
        return !stop;
    }
    void folderUnreadable(const std::string& path, const std::string& reason) override
    {
        unreadable.push_back(path + ": " + reason);
    }
    void foundAside(const std::string& path, const std::string& reason) override
    {
        aside.push_back(reason.empty() ? path : path + ": " + reason);
    }

    // The removal pass.
    std::vector<std::size_t> removedPositions;
    std::vector<std::string> failures;                      // "path: reason", as the pass meets them
    std::size_t stopBefore = static_cast<std::size_t>(-1);  // stop once this many files were handled
    void removed(std::size_t position) override { removedPositions.push_back(position); }
    void stays(std::size_t position, const std::string& reason) override
    {
        failures.push_back(listed.systemPath(position) + ": " + reason);
    }
    bool stopRequested() override { return removedPositions.size() + failures.size() >= stopBefore; }
    // Takes the removed files out of the list, as a front end does once the
    // pass has told of them all.
    void dropRemoved()
    {
        std::vector<bool> marked(listed.size());
        for (const std::size_t position : removedPositions)
            marked[position] = true;
        listed.removeMarked(marked);
        std::vector<std::string> kept;
        std::vector<FolderIdentity> keptFolders;
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!marked[i]) {
                kept.push_back(files[i]);
                keptFolders.push_back(folders[i]);
            }
        files = std::move(kept);
        folders = std::move(keptFolders);
        removedPositions.clear();
    }
    void clear()
    {
        files.clear();
        folders.clear();
        listed.clear();
    }

    std::string lastStatus() const { return statusTexts.empty() ? std::string() : statusTexts.back(); }
};

// Scans the folder with the window as request, sink and progress, adding
// what it listed to totalSize as a window's running total.
inline bool scanInto(RecordingWindow& window, std::int64_t& totalSize, const std::string& folder)
{
    const ScanResult result = ScanFolder(folder, window, window, window);
    totalSize += result.totalSize;
    return result.completed;
}

// The same where the total is not asked for: the window's own settings
// (its rule, whether subfolders are included) decide what is listed.
inline bool scanInto(RecordingWindow& window, const std::string& folder)
{
    std::int64_t totalSize = 0;
    return scanInto(window, totalSize, folder);
}

}  // namespace pairsweep::testing
