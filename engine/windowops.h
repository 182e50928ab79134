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
