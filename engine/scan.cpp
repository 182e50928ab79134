// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "scan.h"

#include "fsrules.h"
#include "pathencoding.h"
#include "readahead.h"
#include "sizetext.h"

#include <fcntl.h>
#include <unistd.h>

namespace pairsweep {
namespace {

std::string foundText(std::size_t count, std::int64_t totalSize)
{
    return std::to_string(count) + " JPEG file(s) found. Total file size: " + FormatSize(totalSize);
}

class Scan {
public:
    Scan(ScanWindow& window, std::int64_t& totalSize)
        : window_(window)
        , totalSize_(totalSize)
    {
    }

    void run(const std::string& folder)
    {
        const std::string path = completeFolderPath(folder);
        window_.setStatusText("Scanning " + path);
        const std::shared_ptr<ReadAhead::Node> start = ahead_.start(toSystemPath(path));
        scan(*start, path);
    }

private:
    // The folder's JPEG pass, then its subfolders depth first. The status
    // line already shows that the folder is being scanned.
    void scan(ReadAhead::Node& node, const std::string& path)
    {
        const FolderListing listing = ahead_.take(node);
        for (const JpegCandidate& candidate : listing.jpegs) {
            // A file whose path the system refuses could not be deleted.
            if (node.systemPath.size() + candidate.systemName.size() >= kPathLimit)
                continue;
            // The companion's name is made from the candidate's own bytes,
            // which a name the locale's encoding cannot read keeps intact.
            const std::string companion =
                companionPath(candidate.systemName, toSystemPath(window_.companionExtension()));
            if (!listing.listsPlainEntry(companion) && faccessat(listing.folder->fd(), companion.c_str(), F_OK, 0) != 0)
                continue;
            window_.appendFile(listedFile(path, node.systemPath, candidate.systemName, listing.folder->identity()));
            totalSize_ = addSize(totalSize_, candidate.size);
        }

        window_.setStatusText(foundText(window_.fileCount(), totalSize_));

        if (!window_.includeSubfolders()) {
            ahead_.skipBelow(node);
            return;
        }
        for (std::shared_ptr<ReadAhead::Node>& child : ahead_.enter(node)) {
            const std::string subfolder = path + fromSystemPath(child->systemName);
            window_.setStatusText("Scanning " + subfolder + " ... ");
            window_.processEvents();
            const std::string completed = subfolder + "/";
            window_.setStatusText("Scanning " + completed);
            scan(*child, completed);
            child.reset();  // its listing and folder are done with
        }
    }

    ScanWindow& window_;
    std::int64_t& totalSize_;
    ReadAhead ahead_;
};

}  // namespace

void ScanFolder(ScanWindow& window, std::int64_t& totalSize, const std::string& folder)
{
    Scan(window, totalSize).run(folder);
}

}  // namespace pairsweep
