// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// A window for the engine's tests: holds the list and the controls' values
// and records every operation the engine calls, in order.
#pragma once

#include "windowops.h"

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace pairsweep::testing {

class RecordingWindow : public ScanWindow, public CleanWindow {
public:
    std::vector<std::string> files;
    std::vector<FolderIdentity> folders;  // beside files, as the scan gave them
    std::vector<std::string> statusTexts;
    std::vector<std::string> calls;  // "status:...", "extension", "append:...", ...
    std::string extension = "NEF";
    bool subfolders = false;
    std::function<void()> onProcessEvents;
    std::function<void()> onSubfolders;  // when the subfolder flag is read

    void setStatusText(const std::string& text) override
    {
        calls.push_back("status:" + text);
        statusTexts.push_back(text);
    }
    std::string companionExtension() override
    {
        calls.push_back("extension");
        return extension;
    }
    void appendFile(const ListedFile& file) override
    {
        calls.push_back("append:" + file.path);
        files.push_back(file.path);
        folders.push_back(file.folder);
    }
    // Lists a path as a scan of its folder would now, folder identity and all.
    void list(const std::string& path)
    {
        struct stat status {};
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        FolderIdentity identity;
        if (stat(folder.c_str(), &status) == 0)
            identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
        files.push_back(path);
        folders.push_back(identity);
    }
    std::size_t fileCount() override
    {
        calls.push_back("count");
        return files.size();
    }
    bool includeSubfolders() override
    {
        calls.push_back("subfolders");
        if (onSubfolders)
            onSubfolders();
        return subfolders;
    }
    void processEvents() override
    {
        calls.push_back("events");
        if (onProcessEvents)
            onProcessEvents();
    }
    ListedFile fileAt(std::size_t position) override
    {
        calls.push_back("at:" + std::to_string(position));
        return {files.at(position), folders.at(position)};
    }
    void removeFileAt(std::size_t position) override
    {
        calls.push_back("remove:" + std::to_string(position));
        files.erase(files.begin() + static_cast<std::ptrdiff_t>(position));
        folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(position));
    }
    void deletionFailed(std::size_t position, const std::string& reason) override
    {
        failures.push_back(files.at(position) + ": " + reason);
    }
    std::vector<std::string> failures;

    std::string lastStatus() const { return statusTexts.empty() ? std::string() : statusTexts.back(); }
};

}  // namespace pairsweep::testing
