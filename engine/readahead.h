// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Reads the folders of a scan ahead of it on worker threads, so that waiting
// on a slow disk or a network share overlaps with the scan's own work. The
// scan still takes the folders one by one in its own order.
#pragma once

#include "folder.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pairsweep {

// A "*.jpg" entry that, links followed, exists and is not a folder.
struct JpegCandidate {
    std::string systemName;
    std::int64_t size = 0;
};

// What one reading of a folder tells the scan.
struct FolderListing {
    std::shared_ptr<const Folder> folder;  // null when the folder could not be opened
    std::vector<JpegCandidate> jpegs;      // in directory order
    std::vector<std::string> subfolders;   // names to enter, in directory order
    // Names of entries that are neither links nor of a type the listing
    // leaves open: for these, the listing alone shows that they exist. Kept
    // in one block with a sorted index, which costs a fraction of a set of
    // strings; the block's storage does not move when the listing does.
    std::vector<char> plainNames;
    std::vector<std::string_view> plainIndex;

    bool listsPlainEntry(std::string_view systemName) const;
    std::size_t weight() const { return 1 + jpegs.size() + subfolders.size() + plainIndex.size(); }
};

// Reads an open folder once: its JPEG candidates with their sizes, its
// subfolders (real folders only, no hidden ones, no links), its plain names.
FolderListing readFolder(Folder folder);

class ReadAhead {
public:
    // One folder of the scan, from the time it is known until it is taken.
    struct Node;

    ReadAhead() = default;
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The folder the scan starts from, read at once on the calling thread.
    std::shared_ptr<Node> start(const std::string& systemPath);
    // The subfolders of a taken node that the scan is about to enter, in
    // order; from now on, folders below are read ahead.
    std::vector<std::shared_ptr<Node>>& enter(Node& node);
    // The node's listing; read on the calling thread when no worker has
    // begun it yet, else waited for. What stopped a worker reading it (say,
    // memory running out) is thrown here, on the scan's thread.
    FolderListing take(Node& node);
    // The scan will not enter the node's subfolders after all.
    void skipBelow(Node& node);

private:
    struct Urgency {
        bool operator()(const std::shared_ptr<Node>& a, const std::shared_ptr<Node>& b) const;
    };

    void work();
    void makeChildren(Node& node);
    void abandon(Node& node);
    void queue(const std::shared_ptr<Node>& node);
    bool budgetLeft() const;

    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable nodeRead_;
    std::priority_queue<std::shared_ptr<Node>, std::vector<std::shared_ptr<Node>>, Urgency> queue_;
    std::vector<std::thread> workers_;
    bool workersStarted_ = false;
    bool stopping_ = false;
    std::size_t heldFolders_ = 0;  // read by a worker, not yet taken
    std::size_t heldWeight_ = 0;
};

struct ReadAhead::Node {
    enum class State { Waiting, Reading, Read, Taken, Abandoned };

    std::shared_ptr<const Folder> parent;  // released once the folder is open
    std::string systemName;
    std::string systemPath;            // completed, ends in "/"
    std::vector<std::uint32_t> order;  // positions from the start folder down
    State state = State::Waiting;
    bool queued = false;
    bool held = false;  // counted in the read-ahead budget
    FolderListing listing;
    std::exception_ptr failure;  // what stopped a worker reading it, for the scan to meet
    bool childrenMade = false;
    std::vector<std::shared_ptr<Node>> children;
};

}  // namespace pairsweep
