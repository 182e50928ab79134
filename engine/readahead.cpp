// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "readahead.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace pairsweep {
namespace {

// Folders read ahead and not yet taken by the scan. This bounds the memory
// and the descriptors that reading ahead can hold, whatever the tree.
constexpr std::size_t kMaxHeldFolders = 256;
constexpr std::size_t kMaxHeldWeight = 1 << 16;

bool endsInJpg(const char* name, std::size_t length)
{
    return length >= 4 && std::memcmp(name + length - 4, ".jpg", 4) == 0;
}

}  // namespace

bool FolderListing::listsPlainEntry(std::string_view systemName) const
{
    return std::binary_search(plainIndex.begin(), plainIndex.end(), systemName);
}

FolderListing readFolder(Folder folder)
{
    FolderListing listing;
    if (!folder.isOpen())
        return listing;
    std::vector<std::pair<std::size_t, std::size_t>> plain;  // offset and length in plainNames
    FolderEntry entry{};
    while (folder.nextEntry(entry)) {
        const std::size_t length = std::strlen(entry.name);
        // A folder is never a candidate; anything else is, if its status,
        // links followed, can be read and is not a folder.
        if (entry.type != DT_DIR && endsInJpg(entry.name, length)) {
            struct stat status {};
            if (fstatat(folder.fd(), entry.name, &status, 0) == 0 && !S_ISDIR(status.st_mode))
                listing.jpegs.push_back({std::string(entry.name, length), status.st_size});
        }
        // Hidden names, "." and ".." included, are never entered. Of the
        // rest, only a folder's own status (not a link's) shows a folder.
        if (entry.name[0] != '.' && (entry.type == DT_DIR || entry.type == DT_UNKNOWN)) {
            struct stat status {};
            if (fstatat(folder.fd(), entry.name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
                listing.subfolders.emplace_back(entry.name, length);
        }
        if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) {
            plain.emplace_back(listing.plainNames.size(), length);
            listing.plainNames.insert(listing.plainNames.end(), entry.name, entry.name + length);
        }
    }
    // Only a folder with candidates is ever asked for a companion.
    if (listing.jpegs.empty()) {
        listing.plainNames = {};
    } else {
        listing.plainIndex.reserve(plain.size());
        for (const auto& [offset, length] : plain)
            listing.plainIndex.emplace_back(listing.plainNames.data() + offset, length);
        std::sort(listing.plainIndex.begin(), listing.plainIndex.end());
    }
    listing.folder = std::make_shared<const Folder>(std::move(folder));
    return listing;
}

bool ReadAhead::Urgency::operator()(const std::shared_ptr<Node>& a, const std::shared_ptr<Node>& b) const
{
    // The queue serves its greatest element first: the node the scan
    // reaches first, the one earliest in depth-first order, must be that.
    return a->order > b->order;
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

std::shared_ptr<ReadAhead::Node> ReadAhead::start(const std::string& systemPath)
{
    auto node = std::make_shared<Node>();
    node->systemPath = systemPath;
    node->listing = readFolder(Folder::open(systemPath));
    node->state = Node::State::Read;
    return node;
}

FolderListing ReadAhead::take(Node& node)
{
    std::unique_lock lock(mutex_);
    if (node.state == Node::State::Waiting) {
        node.state = Node::State::Reading;
        const std::shared_ptr<const Folder> parent = std::move(node.parent);
        lock.unlock();
        FolderListing listing = readFolder(parent->openSubfolder(node.systemName.c_str()));
        lock.lock();
        node.listing = std::move(listing);
        node.state = Node::State::Read;
    } else {
        nodeRead_.wait(lock, [&] { return node.state == Node::State::Read; });
        if (node.failure) {
            node.state = Node::State::Taken;
            std::rethrow_exception(std::exchange(node.failure, nullptr));
        }
    }
    if (node.held) {
        node.held = false;
        --heldFolders_;
        heldWeight_ -= node.listing.weight();
        workReady_.notify_all();
    }
    makeChildren(node);
    node.state = Node::State::Taken;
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
            // Twice the cores: on a cold disk or a share most workers wait on
            // the device, and more requests in flight keep it busy. Beyond
            // sixteen the device, not the count, sets the pace.
            const unsigned count = std::clamp(2 * std::thread::hardware_concurrency(), 4u, 16u);
            try {
                for (unsigned i = 0; i < count; ++i)
                    workers_.emplace_back(&ReadAhead::work, this);
            } catch (const std::system_error&) {
                // Fewer workers, or none, where the system allows no more
                // threads: the scan reads every folder no worker has begun.
            }
        }
    }
    workReady_.notify_all();
    return node.children;
}

void ReadAhead::skipBelow(Node& node)
{
    const std::lock_guard lock(mutex_);
    for (const auto& child : node.children)
        abandon(*child);
    node.children.clear();
}

void ReadAhead::abandon(Node& node)
{
    if (node.held) {
        node.held = false;
        --heldFolders_;
        heldWeight_ -= node.listing.weight();
    }
    node.state = Node::State::Abandoned;
    node.listing = FolderListing();
    node.parent.reset();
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
    for (std::size_t i = 0; i < node.listing.subfolders.size(); ++i) {
        const std::string& name = node.listing.subfolders[i];
        std::string path = node.systemPath + name + "/";
        // A folder whose path the system would refuse is not entered.
        if (!fitsPathLimit(path))
            continue;
        auto child = std::make_shared<Node>();
        child->parent = node.listing.folder;
        child->systemName = name;
        child->systemPath = std::move(path);
        child->order = node.order;
        child->order.push_back(static_cast<std::uint32_t>(i));
        children.push_back(std::move(child));
    }
    node.children = std::move(children);
    node.childrenMade = true;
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
        const std::shared_ptr<const Folder> parent = std::move(node->parent);
        lock.unlock();
        FolderListing listing;
        std::exception_ptr failure;
        try {
            listing = readFolder(parent->openSubfolder(node->systemName.c_str()));
        } catch (...) {
            // No handler waits on this thread: the scan meets it instead.
            failure = std::current_exception();
        }
        lock.lock();
        if (node->state == Node::State::Abandoned)
            continue;
        node->state = Node::State::Read;
        nodeRead_.notify_all();
        if (failure) {
            node->failure = failure;
            continue;
        }
        node->listing = std::move(listing);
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
