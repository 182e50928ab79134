// A window for the engine's tests: holds the list and the controls' values
// and records every operation the engine calls, in order.
#pragma once

#include "windowops.h"

#include <functional>
#include <string>
#include <vector>

namespace pairsweep::testing {

class RecordingWindow : public ScanWindow, public CleanWindow {
public:
    std::vector<std::string> files;
    std::vector<std::string> statusTexts;
    std::vector<std::string> calls;  // "status:...", "extension", "append:...", ...
    std::string extension = "NEF";
    bool subfolders = false;
    std::function<void()> onProcessEvents;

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
    void appendFile(const std::string& path) override
    {
        calls.push_back("append:" + path);
        files.push_back(path);
    }
    std::size_t fileCount() override
    {
        calls.push_back("count");
        return files.size();
    }
    bool includeSubfolders() override
    {
        calls.push_back("subfolders");
        return subfolders;
    }
    void processEvents() override
    {
        calls.push_back("events");
        if (onProcessEvents)
            onProcessEvents();
    }
    std::string fileAt(std::size_t position) override
    {
        calls.push_back("at:" + std::to_string(position));
        return files.at(position);
    }
    void removeFileAt(std::size_t position) override
    {
        calls.push_back("remove:" + std::to_string(position));
        files.erase(files.begin() + static_cast<std::ptrdiff_t>(position));
    }

    std::string lastStatus() const { return statusTexts.empty() ? std::string() : statusTexts.back(); }
};

}  // namespace pairsweep::testing
