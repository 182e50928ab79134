// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Reads the folders of a scan ahead of it on worker threads, so that waiting
// on a slow disk, a card or a network share overlaps with the scan's own
// work. Each folder is matched against the rule where it is read; the scan
// still takes the folders one by one in its own order.
#pragma once

#include "matching.h"
#include "reading.h"

#include "descriptor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace pairsweep {

class ReadAhead {
public:
    // One folder of the scan, from the time it is known until it is taken.
    struct Node;

    explicit ReadAhead(std::shared_ptr<const MatchRule> rule);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The rule for every folder not begun yet.
    void setRule(std::shared_ptr<const MatchRule> rule);
    // From now on no folder is read on the calling thread: start() and take()
    // wait for another thread instead, calling stillWaiting every slice of
    // that wait. It may throw; the reading in hand is then waited for.
    void waitAlive(std::function<void()> stillWaiting, std::chrono::milliseconds slice);

    // The folder the scan starts from (completed path, system bytes), read
    // at once on the calling thread. Links along its path are followed: a
    // folder the user names may well be reached through one. Below it, no
    // link is ever followed.
    std::shared_ptr<Node> start(const std::string& systemPath);
    // The folder the scan started from, once start() has read it.
    const std::shared_ptr<const ScanRoot>& root() const { return root_; }
    // The subfolders of a taken node that the scan is about to enter, in
    // order; from now on, folders below are read ahead.
    std::vector<std::shared_ptr<Node>>& enter(Node& node);
    // The node's listing under the rule now in force: read on the calling
    // thread when no worker has begun it or a worker read it under an
    // earlier rule, else waited for. What stopped a worker reading it (say,
    // memory running out) is thrown here, on the scan's thread. Files that
    // a stopped removal left aside in the folder are put back here, and
    // the folder's files read again (see putback.h): only in a folder the
    // scan takes, and each one told in the listing's foundAside. A node is
    // taken once.
    FolderListing take(Node& node);
    // The scan will not enter the node's subfolders after all.
    void skipBelow(Node& node);

private:
    struct Urgency {
        bool operator()(const std::shared_ptr<Node>& a, const std::shared_ptr<Node>& b) const;
    };

    void work();
    // A folder's place, held for its subfolders to be opened below it.
    using Place = std::shared_ptr<const Descriptor>;

    // read(), on another thread when the caller is to be kept alive.
    FolderListing readForCaller(const Node& node, const std::shared_ptr<const MatchRule>& rule, Place parent = nullptr,
                                Place* own = nullptr);
    // Puts back what a stopped removal left in the folder, and reads its
    // files again; on another thread when the caller is to be kept alive.
    void putBackForCaller(Node& node);
    FolderListing forCaller(const std::function<FolderListing()>& work);
    // Waits for the node to be read, calling stillWaiting_ every slice.
    void waitUntilRead(std::unique_lock<std::mutex>& lock, const Node& node);
    bool addWorker();
    // Reads the node's folder, opened below its parent's place where one is
    // held, and holds the folder's own place in own where asked and allowed.
    FolderListing read(const Node& node, const std::shared_ptr<const MatchRule>& rule, Place parent = nullptr,
                       Place* own = nullptr);
    Folder openFolder(const Node& node, const Place& parent = nullptr);
    Place placeOf(const Folder& folder);
    void folderClosed();
    void makeChildren(Node& node);
    void abandon(Node& node);
    void release(Node& node);
    void queue(const std::shared_ptr<Node>& node);
    bool budgetLeft() const;

    LookupPool lookups_;
    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable nodeRead_;
    std::condition_variable folderClosed_;
    std::priority_queue<std::shared_ptr<Node>, std::vector<std::shared_ptr<Node>>, Urgency> queue_;
    std::vector<std::thread> workers_;
    std::shared_ptr<const MatchRule> rule_;
    std::shared_ptr<const ScanRoot> root_;
    std::string startRealPath_;  // where the kernel found the start folder
    std::function<void()> stillWaiting_;
    std::chrono::milliseconds waitSlice_{0};
    bool workersStarted_ = false;
    unsigned mostWorkers_ = 0;
    bool stopping_ = false;
    std::size_t heldFolders_ = 0;  // read by a worker, not yet taken
    std::size_t heldWeight_ = 0;
    std::size_t openFolders_ = 0;  // descriptors of ours open, or being opened, right now
    // Places held at most, and held now: each a descriptor kept open between
    // the reading of a folder and the opening of its subfolders, so only
    // where the limit of open files leaves room for far more.
    std::size_t mostPlaces_ = 0;
    std::shared_ptr<std::atomic<std::size_t>> places_ = std::make_shared<std::atomic<std::size_t>>(0);
    std::uint64_t closedFolders_ = 0;  // ever closed, to tell that one was
};

struct ReadAhead::Node {
    enum class State { Waiting, Reading, Read, Taken, Abandoned };

    std::string systemName;
    std::string systemPath;            // completed, ends in "/"
    FolderIdentity identity;           // as its parent's reading saw it
    Keeping keeping;                   // what its file system keeps, as its parent's reading found
    Place parent;                      // the parent's place, until the folder is opened
    bool start = false;                // named by the user: reached through links
    std::vector<std::uint32_t> order;  // positions from the start folder down
    State state = State::Waiting;
    bool queued = false;
    bool held = false;  // counted in the read-ahead budget
    FolderListing listing;
    std::exception_ptr failure;  // what stopped a worker reading it, for the scan to meet
    bool childrenMade = false;
    std::vector<std::shared_ptr<Node>> children;
    Place place;              // its own, for its children, until they are made
    bool roundTrips = false;  // each call on its file system is a round trip
};

}  // namespace pairsweep
