// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "scan.h"

#include "folder.h"
#include "fsrules.h"
#include "readahead.h"
#include "sizetext.h"
#include "statustext.h"

#include <chrono>
#include <memory>

namespace pairsweep {
namespace {

// Walks a folder tree depth first and hands the files found to the sink. run() starts the
// read-ahead at the top folder; scan() takes one listing from it, reports it, then calls itself
// for each subfolder. The rule is asked for again before each folder, and the totals gather in one
// result that all levels share. An object serves a single run, since nothing resets those totals.
class Scan {
public:
    Scan(ScanRequest& request, FileSink& sink, ScanProgress& progress)
        : request_(request)
        , sink_(sink)
        , progress_(progress)
    {
        if (progress_.waitsAlive())
            ahead_.waitAlive([this] { progress_.stillWaiting(); }, std::chrono::milliseconds(kWaitSliceMilliseconds));
    }

    ScanResult run(const std::string& folder)
    {
        const std::string path = completeFolderPath(folder);
        progress_.setStatusText(scanningText(path));
        // Must come before start(): the read-ahead is built with a null rule and gets its first
        // one here.
        readRule();
        const std::shared_ptr<ReadAhead::Node> start = ahead_.start(path);
        result_.completed = scan(*start, path);
        return result_;
    }

private:
    // The rule once per folder; a changed one holds for every folder not
    // yet read.
    void readRule()
    {
        MatchRule rule = request_.rule();
        if (rule_ && *rule_ == rule)
            return;
        // A new object, not a change in place: the old rule was handed out and may still be in
        // use.
        rule_ = std::make_shared<const MatchRule>(std::move(rule));
        ahead_.setRule(rule_);
    }

    // The folder's files, then its subfolders depth first. The status line
    // already shows that the folder is being scanned.
    bool scan(ReadAhead::Node& node, const std::string& path)
    {
        FolderListing listing = ahead_.take(node);
        if (listing.error != 0) {
            // The counter's old value is compared, so only the first failure stores its error. The
            // listing is still handled below.
            if (result_.unreadableFolders++ == 0)
                result_.firstUnreadableError = listing.error;
            progress_.folderUnreadable(path, errorText(listing.error));
        }
        result_.otherJpegNames += listing.otherJpegNames;
        for (const auto& [name, reason] : listing.foundAside) {
            ++(reason.empty() ? result_.putBack : result_.leftAside);
            progress_.foundAside(path + name, reason);
        }
        if (!listing.found.empty()) {
            const auto folder = std::make_shared<const ScannedFolder>(
                ScannedFolder{node.systemPath, listing.identity, listing.rule, ahead_.root(), listing.keeping});
            for (const FoundFile& file : listing.found) {
                sink_.append(folder, file);
                ++result_.count;
                // Sidecars count towards the total size but are taken off the number shown: 5
                // files in the sink with 2 sidecars read as 3 RAW files and 2 sidecars.
                sidecars_ += file.sidecar ? 1 : 0;
                result_.totalSize = addSize(result_.totalSize, file.size);
            }
        }
        progress_.setStatusText(
            foundText(listing.rule->listedKind(), sink_.count() - sidecars_, result_.totalSize, sidecars_));

        if (!request_.includeSubfolders()) {
            result_.subfoldersNotSearched += listing.subfolders.size();
            ahead_.skipBelow(node);
            return true;
        }
        for (std::shared_ptr<ReadAhead::Node>& child : ahead_.enter(node)) {
            const std::string subfolder = path + child->systemName;
            progress_.setStatusText(enteringText(subfolder));
            if (!progress_.keepGoing())
                return false;
            const std::string completed = subfolder + "/";
            progress_.setStatusText(scanningText(completed));
            // Asked after keepGoing(), in which a window may handle input that changes the rule.
            readRule();
            if (!scan(*child, completed))
                return false;
            child.reset();  // its listing is done with
        }
        return true;
    }

    ScanRequest& request_;
    FileSink& sink_;
    ScanProgress& progress_;
    ScanResult result_;
    std::size_t sidecars_ = 0;  // of the files listed, orphans' sidecar files
    std::shared_ptr<const MatchRule> rule_;
    // Declared last, so destroyed first, while the members its waiting callback uses still exist.
    ReadAhead ahead_{nullptr};
};

}  // namespace

ScanResult ScanFolder(const std::string& systemFolder, ScanRequest& request, FileSink& sink, ScanProgress& progress)
{
    return Scan(request, sink, progress).run(systemFolder);
}

}  // namespace pairsweep
