// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "readahead.h"

#include "putback.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>

namespace pairsweep {
namespace {

// Folders read ahead and not yet taken by the scan. This bounds the memory
// that reading ahead can hold, whatever the tree. No descriptor is held with
// them: a folder is closed as soon as it has been read.
constexpr std::size_t kMaxHeldFolders = 256;
constexpr std::size_t kMaxHeldWeight = 1 << 16;

// Workers start as twice the cores, at least four. A folder whose reading
// waits on a disk rather than on the cores wants more requests in flight to
// keep the disk busy: each reading that had to go to the disk brings in one
// more worker, up to sixteen, beyond which the device, not the count, sets
// the pace. From the page cache readings are quick, and a few workers do
// better than many on few cores. On a share or a FUSE card every reading
// waits on another process, which no count of blocks read shows: there all
// sixteen start at once.
constexpr unsigned kMaxWorkers = 16;

long blocksRead()
{
    rusage usage{};
    return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_inblock : 0;
}

// Whether a folder opened below its parent's place is refused for the length
// of its path just as it would be when opened from the scan's root.
bool realPathFits(const ReadAhead::Node& node, const ScanRoot& root)
{
    if (root.realPath.empty())
        return true;
    std::string_view below = std::string_view(node.systemPath).substr(root.systemPath.size());
    while (below.ends_with('/'))
        below.remove_suffix(1);
    return fitsPathLimit(root.realPath.size() + 1 + below.size());
}

unsigned firstWorkers()
{
    return std::clamp(2 * std::thread::hardware_concurrency(), 4u, kMaxWorkers);
}

// Each worker holds one descriptor while it reads, so a low limit of open
// files takes fewer.
unsigned mostWorkers()
{
    unsigned count = kMaxWorkers;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // Room for the program's own descriptors (standard streams, the
        // window's connection to the display, …).
        constexpr rlim_t reserved = 16;
        const rlim_t spare = limit.rlim_cur > reserved ? limit.rlim_cur - reserved : 0;
        count = static_cast<unsigned>(std::clamp<rlim_t>(spare / 2, 1, count));
    }
    return count;
}

}  // namespace

bool ReadAhead::Urgency::operator()(const std::shared_ptr<Node>& a, const std::shared_ptr<Node>& b) const
{
    // The queue serves its greatest element first: the node the scan
    // reaches first, the one earliest in depth-first order, must be that.
    return a->order > b->order;
}

ReadAhead::ReadAhead(std::shared_ptr<const MatchRule> rule)
    : rule_(std::move(rule))
{
    // Places only where the limit of open files leaves room for many more
    // than the readers and the places together hold; a lower limit opens
    // each folder from the scan's root instead, as it always can.
    constexpr rlim_t kRoomy = 4096;
    constexpr std::size_t kMostPlaces = 256;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kRoomy))
        mostPlaces_ = kMostPlaces;
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workReady_.notify_all();
    folderClosed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void ReadAhead::setRule(std::shared_ptr<const MatchRule> rule)
{
    const std::lock_guard lock(mutex_);
    rule_ = std::move(rule);
}

void ReadAhead::waitAlive(std::function<void()> stillWaiting, std::chrono::milliseconds slice)
{
    stillWaiting_ = std::move(stillWaiting);
    waitSlice_ = slice;
}

FolderListing ReadAhead::forCaller(const std::function<FolderListing()>& work)
{
    if (!stillWaiting_)
        return work();
    std::future<FolderListing> reading;
    try {
        reading = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        // No thread to be had: the caller waits on the reading itself.
        return work();
    }
    while (reading.wait_for(waitSlice_) != std::future_status::ready)
        stillWaiting_();
    return reading.get();
}

FolderListing ReadAhead::readForCaller(const Node& node, const std::shared_ptr<const MatchRule>& rule, Place parent,
                                       Place* own)
{
    return forCaller([this, &node, &rule, &parent, own] { return read(node, rule, std::move(parent), own); });
}

void ReadAhead::putBackForCaller(Node& node)
{
    FolderListing& listing = node.listing;
    FolderListing again = forCaller([this, &node, &listing] {
        FolderListing after;
        Folder folder = openFolder(node);
        if (!folder.isOpen()) {
            for (const std::string& aside : listing.asideFolders)
                after.foundAside.emplace_back(aside, errorText(errno));
            return after;
        }
        struct Closed {
            ReadAhead& readAhead;
            ~Closed() { readAhead.folderClosed(); }
        } closed{*this};
        const PutBack back = putBackAside(folder, listing.asideFolders);
        for (const std::string& name : back.names)
            after.foundAside.emplace_back(name, std::string());
        for (const auto& [name, reason] : back.left)
            after.foundAside.emplace_back(name, reason);
        if (back.names.empty())
            return after;
        // The files put back are listed with the rest.
        FolderListing read = listFolder(folder.again(), node.systemPath, listing.rule, &lookups_);
        read.foundAside = std::move(after.foundAside);
        return read;
    });
    listing.foundAside = std::move(again.foundAside);
    if (again.rule) {
        listing.found = std::move(again.found);
        listing.otherJpegNames = again.otherJpegNames;
        listing.error = again.error;
    }
}

void ReadAhead::waitUntilRead(std::unique_lock<std::mutex>& lock, const Node& node)
{
    const auto read = [&] { return node.state == Node::State::Read; };
    if (!stillWaiting_) {
        nodeRead_.wait(lock, read);
        return;
    }
    while (!nodeRead_.wait_for(lock, waitSlice_, read)) {
        lock.unlock();
        stillWaiting_();
        lock.lock();
    }
}

std::shared_ptr<ReadAhead::Node> ReadAhead::start(const std::string& systemPath)
{
    auto node = std::make_shared<Node>();
    node->systemPath = systemPath;
    node->start = true;
    std::shared_ptr<const MatchRule> rule;
    {
        const std::lock_guard lock(mutex_);
        rule = rule_;
    }
    node->listing = readForCaller(*node, rule, nullptr, &node->place);
    root_ = std::make_shared<const ScanRoot>(ScanRoot{systemPath, startRealPath_});
    node->identity = node->listing.identity;
    node->state = Node::State::Read;
    return node;
}

ReadAhead::Place ReadAhead::placeOf(const Folder& folder)
{
    if (places_->load() >= mostPlaces_)
        return nullptr;
    Descriptor place(openat(folder.fd(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!place.isOpen())
        return nullptr;
    ++*places_;
    return Place(new Descriptor(std::move(place)), [places = places_](const Descriptor* held) {
        delete held;
        --*places;
    });
}

Folder ReadAhead::openFolder(const Node& node, const Place& parent)
{
    for (;;) {
        // Counted as held from before the attempt, so that a reader that
        // runs out of descriptors meanwhile knows to wait for this one.
        std::uint64_t closedBefore = 0;
        {
            const std::lock_guard lock(mutex_);
            closedBefore = closedFolders_;
            ++openFolders_;
        }
        Folder folder =
            node.start ? Folder::open(node.systemPath)
            : parent && realPathFits(node, *root_)
                ? Folder::openChild(parent->get(), node.systemName, node.systemPath, node.identity, &node.keeping)
                : Folder::openBelow(node.systemPath, root_.get(), node.identity, &node.keeping);
        const int error = errno;
        std::unique_lock lock(mutex_);
        if (folder.isOpen())
            return folder;
        --openFolders_;
        folderClosed_.notify_all();
        // Out of descriptors is no answer about the folder. Those of other
        // readers come free as they finish: wait for one, then try again.
        // With none of ours held and none closed meanwhile, the descriptors
        // are held elsewhere, and the folder is reported unread.
        const bool outOfDescriptors = error == EMFILE || error == ENFILE;
        if (!outOfDescriptors || stopping_ || (openFolders_ == 0 && closedFolders_ == closedBefore)) {
            lock.unlock();
            errno = error;
            return folder;
        }
        folderClosed_.wait(lock, [&] { return stopping_ || closedFolders_ != closedBefore || openFolders_ == 0; });
    }
}

void ReadAhead::folderClosed()
{
    {
        const std::lock_guard lock(mutex_);
        --openFolders_;
        ++closedFolders_;
    }
    folderClosed_.notify_all();
}

FolderListing ReadAhead::read(const Node& node, const std::shared_ptr<const MatchRule>& rule, Place parent, Place* own)
{
    Folder folder = openFolder(node, parent);
    parent.reset();
    if (!folder.isOpen()) {
        int error = errno;
        // A subfolder gone, or turned into a file or a link, since its
        // parent was read is passed over like any entry that disappears.
        if (!node.start && (error == ENOENT || error == ENOTDIR || error == ELOOP))
            error = 0;
        FolderListing listing;
        listing.rule = rule;
        listing.error = error;
        return listing;
    }
    // Counted as closed once listFolder() has let it go, however it ends.
    struct Closed {
        ReadAhead& readAhead;
        ~Closed() { readAhead.folderClosed(); }
    } closed{*this};
    if (node.start && !root_)
        startRealPath_ = realPathOf(folder.fd());
    FolderListing listing = listFolder(folder, node.systemPath, rule, &lookups_);
    if (own && !listing.subfolders.empty())
        *own = placeOf(folder);
    // Let go before it is counted as closed.
    folder = Folder();
    return listing;
}

FolderListing ReadAhead::take(Node& node)
{
    std::unique_lock lock(mutex_);
    if (node.state == Node::State::Taken || node.state == Node::State::Abandoned)
        throw std::logic_error("a folder of the scan was taken twice");
    if (node.state == Node::State::Waiting) {
        node.state = Node::State::Reading;
        const std::shared_ptr<const MatchRule> rule = rule_;
        Place parent = std::move(node.parent);
        lock.unlock();
        Place own;
        FolderListing listing = readForCaller(node, rule, std::move(parent), &own);
        lock.lock();
        node.listing = std::move(listing);
        node.place = std::move(own);
        node.state = Node::State::Read;
    } else {
        waitUntilRead(lock, node);
        release(node);
        if (node.failure) {
            node.state = Node::State::Taken;
            std::rethrow_exception(std::exchange(node.failure, nullptr));
        }
    }
    if (node.listing.rule != rule_) {
        // Read ahead under a rule that has changed since: the files are
        // matched again. The subfolders stay those already known.
        const std::shared_ptr<const MatchRule> rule = rule_;
        lock.unlock();
        FolderListing again = readForCaller(node, rule);
        lock.lock();
        node.listing.rule = std::move(again.rule);
        node.listing.found = std::move(again.found);
        node.listing.error = again.error;
        node.listing.otherJpegNames = again.otherJpegNames;
        node.listing.asideFolders = std::move(again.asideFolders);
    }
    if (!node.listing.asideFolders.empty()) {
        lock.unlock();
        putBackForCaller(node);
        lock.lock();
    }
    makeChildren(node);
    node.state = Node::State::Taken;
    node.roundTrips = node.listing.keeping.roundTrips;
    return std::move(node.listing);
}

std::vector<std::shared_ptr<ReadAhead::Node>>& ReadAhead::enter(Node& node)
{
    {
        const std::lock_guard lock(mutex_);
        for (const auto& child : node.children)
            queue(child);
        if (!workersStarted_ && !node.children.empty()) {
            workersStarted_ = true;
            mostWorkers_ = mostWorkers();
            const unsigned first = node.roundTrips ? mostWorkers_ : firstWorkers();
            for (unsigned i = std::min(first, mostWorkers_); i > 0 && addWorker(); --i) {
            }
        }
    }
    workReady_.notify_all();
    return node.children;
}

bool ReadAhead::addWorker()
{
    if (stopping_ || workers_.size() >= mostWorkers_)
        return false;
    try {
        workers_.emplace_back(&ReadAhead::work, this);
        return true;
    } catch (const std::system_error&) {
        // Fewer workers, or none, where the system allows no more threads:
        // the scan reads every folder no worker has begun.
        mostWorkers_ = static_cast<unsigned>(workers_.size());
        return false;
    }
}

void ReadAhead::skipBelow(Node& node)
{
    {
        const std::lock_guard lock(mutex_);
        for (const auto& child : node.children)
            abandon(*child);
        node.children.clear();
    }
    // What the children held of the budget is free for other folders.
    workReady_.notify_all();
}

void ReadAhead::release(Node& node)
{
    if (!node.held)
        return;
    node.held = false;
    --heldFolders_;
    heldWeight_ -= node.listing.weight();
    workReady_.notify_all();
}

void ReadAhead::abandon(Node& node)
{
    release(node);
    node.state = Node::State::Abandoned;
    node.listing = FolderListing();
    node.parent.reset();
    node.place.reset();
    for (const auto& child : node.children)
        abandon(*child);
    node.children.clear();
}

void ReadAhead::queue(const std::shared_ptr<Node>& node)
{
    if (node->queued || node->state != Node::State::Waiting)
        return;
    queue_.push(node);
    node->queued = true;
}

bool ReadAhead::budgetLeft() const
{
    return heldFolders_ < kMaxHeldFolders && heldWeight_ < kMaxHeldWeight;
}

void ReadAhead::makeChildren(Node& node)
{
    if (node.childrenMade)
        return;
    // Made whole or not at all, so that a failure leaves them to be made
    // again by the scan.
    std::vector<std::shared_ptr<Node>> children;
    children.reserve(node.listing.subfolders.size());
    for (std::size_t i = 0; i < node.listing.subfolders.size(); ++i) {
        const Subfolder& subfolder = node.listing.subfolders[i];
        auto child = std::make_shared<Node>();
        child->systemName = subfolder.systemName;
        child->systemPath = node.systemPath + subfolder.systemName + "/";
        child->identity = subfolder.identity;
        child->keeping = subfolder.keeping;
        child->parent = node.place;
        child->order = node.order;
        child->order.push_back(static_cast<std::uint32_t>(i));
        children.push_back(std::move(child));
    }
    node.children = std::move(children);
    node.childrenMade = true;
    // The children hold it now, each until it is opened.
    node.place.reset();
}

void ReadAhead::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        workReady_.wait(lock, [&] { return stopping_ || (!queue_.empty() && budgetLeft()); });
        if (stopping_)
            return;
        const std::shared_ptr<Node> node = queue_.top();
        queue_.pop();
        if (node->state != Node::State::Waiting)
            continue;
        node->state = Node::State::Reading;
        const std::shared_ptr<const MatchRule> rule = rule_;
        Place parent = std::move(node->parent);
        lock.unlock();
        FolderListing listing;
        Place own;
        std::exception_ptr failure;
        const long blocksBefore = blocksRead();
        try {
            listing = read(*node, rule, std::move(parent), &own);
        } catch (...) {
            // No handler waits on this thread: the scan meets it instead.
            failure = std::current_exception();
        }
        const bool fromTheDisk = blocksRead() != blocksBefore;
        lock.lock();
        if (fromTheDisk)
            addWorker();
        if (node->state == Node::State::Abandoned)
            continue;
        node->state = Node::State::Read;
        nodeRead_.notify_all();
        if (failure) {
            node->failure = failure;
            continue;
        }
        node->listing = std::move(listing);
        node->place = std::move(own);
        node->held = true;
        ++heldFolders_;
        heldWeight_ += node->listing.weight();
        // Below a folder the scan enters, it will most likely enter again.
        try {
            makeChildren(*node);
            for (const auto& child : node->children)
                queue(child);
        } catch (...) {
            // Only reading ahead is lost: the scan makes the children that
            // were not made, and reads every folder no worker has begun.
        }
        if (!node->children.empty())
            workReady_.notify_all();
    }
}

}  // namespace pairsweep
