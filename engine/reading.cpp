// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "reading.h"

#include "descriptor.h"
#include "matching.h"
#include "rules/rule.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>

namespace pairsweep {
namespace {

// The answer a planning listing gives every lookup: a regular file that no
// other entry is.
Status plannedFile()
{
    Status status;
    status.own.st_mode = S_IFREG | 0644;
    status.followed = status.own;
    return status;
}

// The status of the named entry: 0 or errno.
int statusOfName(int folderFd, const char* name, bool follow, struct stat& status)
{
    return fstatat(folderFd, name, &status, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

}  // namespace

// The work of one run() call, shared by its caller and the pool's threads. Items are claimed
// through next without the lock, while finished ones are counted in done under it. The function is
// held by reference and belongs to whoever called run(): a thread may still hold the batch after
// run() has returned, but by then every item is claimed, so it can no longer call the function.
struct LookupPool::Batch {
    Batch(const std::function<void(std::size_t)>& run, std::size_t items)
        : function(run)
        , count(items)
    {
    }
    const std::function<void(std::size_t)>& function;
    const std::size_t count;
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;  // under the pool's lock

    // True once every item is claimed, though some may still be running; only done tells that they
    // have finished.
    bool begun() const { return next.load(std::memory_order_relaxed) >= count; }
    void work(LookupPool& pool)
    {
        std::size_t finished = 0;
        // Each fetch_add hands one index to one thread, so no item runs twice. Every thread
        // overshoots once on leaving: with 3 items and two threads, next ends at 5.
        for (std::size_t item; (item = next.fetch_add(1, std::memory_order_relaxed)) < count; ++finished)
            function(item);
        if (finished == 0)
            return;
        // The claims are relaxed and order nothing between threads. Adding to done under the lock
        // is what lets run() see the results that the items wrote.
        const std::lock_guard lock(pool.mutex_);
        done += finished;
        // Several callers may wait on done_ for batches of their own, so all are woken and each
        // checks its own count.
        if (done == count)
            pool.done_.notify_all();
    }
};

LookupPool::LookupPool() = default;

LookupPool::~LookupPool()
{
    {
        // Set under the lock, so that a thread between testing its condition and falling asleep
        // cannot miss the wake-up. A thread inside a batch finishes it before it looks at
        // stopping_.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

// Returns only when every item has been worked, so the work may refer to the caller's local
// variables. Calls from several threads can overlap, each with a batch of its own.
void LookupPool::run(std::size_t count, const std::function<void(std::size_t)>& work)
{
    const auto batch = std::make_shared<Batch>(work, count);
    {
        const std::lock_guard lock(mutex_);
        start();
        batches_.push_back(batch);
    }
    ready_.notify_all();
    // The caller claims items like any other thread, so the batch completes even if the pool could
    // start no thread.
    batch->work(*this);
    std::unique_lock lock(mutex_);
    // By now nothing is left to claim, but other threads may still be working on items they
    // claimed. With a count of zero this passes at once.
    done_.wait(lock, [&] { return batch->done == batch->count; });
    batches_.erase(std::remove(batches_.begin(), batches_.end(), batch), batches_.end());
}

// Called with the lock held. The threads are made at the first run(), and started_ is set before
// the attempt, so a failure is not tried again at each call.
void LookupPool::start()
{
    if (started_)
        return;
    started_ = true;
    try {
        for (std::size_t i = 0; i < kThreads; ++i)
            threads_.emplace_back(&LookupPool::serve, this);
    } catch (const std::system_error&) {
        // Fewer threads, or none: the callers make the lookups themselves.
    }
}

void LookupPool::serve()
{
    std::unique_lock lock(mutex_);
    const auto open = [this] {
        return std::find_if(batches_.begin(), batches_.end(), [](const auto& b) { return !b->begun(); });
    };
    for (;;) {
        ready_.wait(lock, [&] { return stopping_ || open() != batches_.end(); });
        if (stopping_)
            return;
        // The callers claim their own lookups without the lock: one seen
        // open a moment ago may be all claimed now.
        const auto at = open();
        if (at == batches_.end())
            continue;
        // A share of its own, because run() may drop the batch from batches_ as soon as the lock
        // is let go.
        const std::shared_ptr<Batch> batch = *at;
        lock.unlock();
        batch->work(*this);
        lock.lock();
    }
}

bool meansAbsent(int error)
{
    // These errors answer the question: nothing can be reached under that name, a dangling or
    // circular link included. Any other, such as EACCES or EIO, leaves it open and is kept as the
    // reading's error.
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

Contents readContents(Folder& folder)
{
    Contents contents;
    FolderEntry entry{};
    while (folder.nextEntry(entry)) {
        const std::size_t length = std::strlen(entry.name);
        if ((length == 1 && entry.name[0] == '.') || (length == 2 && entry.name[0] == '.' && entry.name[1] == '.'))
            continue;
        contents.items.push_back({contents.names.size(), length, entry.type, entry.inode});
        // The names lie end to end in one string, each with its terminating zero, and items keep
        // offsets because the string may move as it grows. After "a.jpg" at offset 0, the next
        // name starts at 6.
        contents.names.append(entry.name, length + 1);
    }
    contents.error = folder.readError();
    return contents;
}

Contents readContents(int folderFd)
{
    Folder folder = Folder::passOver(folderFd);
    if (!folder.isOpen()) {
        Contents contents;
        contents.error = errno;
        return contents;
    }
    return readContents(folder);
}

// False with error untouched means the entry is absent. Only the first other failure is kept, so
// one error can serve a whole series of calls.
bool statusOf(int folderFd, const char* name, Status& status, int& error)
{
    if (fstatat(folderFd, name, &status.own, AT_SYMLINK_NOFOLLOW) != 0) {
        if (!meansAbsent(errno) && error == 0)
            error = errno;
        return false;
    }
    if (!S_ISLNK(status.own.st_mode)) {
        status.followed = status.own;
        return true;
    }
    return followedStatusOf(folderFd, name, status.followed, error);
}

bool followedStatusOf(int folderFd, const char* name, struct stat& status, int& error)
{
    if (fstatat(folderFd, name, &status, 0) == 0)
        return true;
    if (!meansAbsent(errno) && error == 0)
        error = errno;
    return false;
}

bool typeKnown(unsigned char type)
{
    // A link's type says nothing of its target, and some file systems give no type at all; both
    // need a status lookup.
    return type != DT_LNK && type != DT_UNKNOWN;
}

const Listing::Item* Listing::itemNamed(std::string_view name)
{
    // Sorted on first use. The index keeps positions in contents.items, so the items must not
    // change afterwards.
    if (byName_.empty()) {
        byName_.reserve(contents.items.size());
        for (std::size_t i = 0; i < contents.items.size(); ++i)
            byName_.emplace_back(contents.name(contents.items[i]), i);
        std::sort(byName_.begin(), byName_.end());
    }
    // Paired with position 0, the name sorts no later than any entry of that name, so the search
    // lands on the first of them.
    const auto at = std::lower_bound(byName_.begin(), byName_.end(), std::pair(name, std::size_t{0}));
    return at != byName_.end() && at->first == name ? &contents.items[at->second] : nullptr;
}

const Listing::Looked* Listing::lookedUp(std::string_view name) const
{
    if (looked_.empty())
        return nullptr;
    const auto at = looked_.find(std::string(name));
    return at == looked_.end() ? nullptr : &at->second;
}

bool Listing::statusOf(const Item& item, Status& status)
{
    const std::string_view name = contents.name(item);
    if (planning_) {
        // Only the entry's own status is noted: lookUpAhead() follows it by itself where it proves
        // to be a link.
        planned_.push_back({std::string(name), false});
        status = plannedFile();
        return true;
    }
    const auto failed = [this](int failure) {
        if (!meansAbsent(failure) && error == 0)
            error = failure;
        return false;
    };
    // What was looked up ahead is used where it exists, its failures included; anything the plan
    // did not foresee is looked up here.
    const Looked* found = lookedUp(name);
    if (!found || !found->own) {
        if (const int failure = lookUp(contents.cName(item), false, status.own))
            return failed(failure);
    } else if (found->ownError != 0) {
        return failed(found->ownError);
    } else {
        status.own = found->status.own;
    }
    if (!S_ISLNK(status.own.st_mode)) {
        status.followed = status.own;
        return true;
    }
    if (!found || !found->followed) {
        if (const int failure = lookUp(contents.cName(item), true, status.followed))
            return failed(failure);
        return true;
    }
    if (found->followedError != 0)
        return failed(found->followedError);
    status.followed = found->status.followed;
    return true;
}

bool Listing::followedStatusOf(const char* name, struct stat& status)
{
    if (planning_) {
        planned_.push_back({name, true});
        status = plannedFile().followed;
        return true;
    }
    if (const Looked* found = lookedUp(name)) {
        const Looked& looked = *found;
        // An entry that is no link is what following it finds.
        const bool plain = looked.own && looked.ownError == 0 && !S_ISLNK(looked.status.own.st_mode);
        // If only the entry's own status was asked for and that failed, neither holds, and the
        // name is looked up afresh below.
        if (looked.followed || plain) {
            const int failure = plain ? 0 : looked.followedError;
            if (failure != 0) {
                if (!meansAbsent(failure) && error == 0)
                    error = failure;
                return false;
            }
            status = plain ? looked.status.own : looked.status.followed;
            return true;
        }
    }
    if (const int failure = lookUp(name, true, status)) {
        if (!meansAbsent(failure) && error == 0)
            error = failure;
        return false;
    }
    return true;
}

int Listing::lookUp(const char* name, bool follow, struct stat& status) const
{
    return statusOfName(fd, name, follow, status);
}

bool Listing::ownStatusOf(const Item& item, struct stat& status)
{
    const Looked* found = lookedUp(contents.name(item));
    int failure = 0;
    if (found && found->own) {
        failure = found->ownError;
        status = found->status.own;
    } else {
        failure = lookUp(contents.cName(item), false, status);
    }
    if (failure == 0)
        return true;
    if (!meansAbsent(failure) && error == 0)
        error = failure;
    return false;
}

void Listing::lookUpAhead(const std::vector<std::size_t>& alsoItems, LookupPool& pool)
{
    // A trial run of the pairing on a second listing, whose results are dropped: it only collects
    // the names the pairing asks for. A wrong forecast costs time, not correctness, since the real
    // listing looks up whatever is missing.
    Listing plan(fd, contents, rule);
    plan.planning_ = true;
    rule.pairing->list(plan);
    for (const std::size_t item : alsoItems)
        plan.planned_.push_back({std::string(contents.name(contents.items[item])), false});
    std::vector<std::pair<const std::string*, Looked*>> lookups;
    for (Planned& planned : plan.planned_) {
        // A name asked for twice gets one entry with both flags set, and so one task. The tasks
        // keep pointers into looked_, whose elements must therefore stay in place while others are
        // added.
        auto [at, made] = looked_.try_emplace(std::move(planned.name));
        if (made)
            lookups.emplace_back(&at->first, &at->second);
        // Asked for, not yet made: see below.
        (planned.followed ? at->second.followed : at->second.own) = true;
    }
    // One lookup gains nothing from another thread.
    if (lookups.size() < 2) {
        // The flags already say "made" for lookups that were not; left there, they would be read
        // as answers without error.
        looked_.clear();
        return;
    }
    const int folder = fd;
    // Each task writes only to its own entry and none is added meanwhile, so no lock is needed.
    pool.run(lookups.size(), [&lookups, folder](std::size_t i) {
        const std::string& name = *lookups[i].first;
        Looked& looked = *lookups[i].second;
        if (looked.own) {
            looked.ownError = statusOfName(folder, name.c_str(), false, looked.status.own);
            // A link's target too, whose status is what a listing goes by;
            // anything else is what following it finds.
            if (looked.ownError == 0)
                looked.followed = S_ISLNK(looked.status.own.st_mode);
        }
        if (looked.followed)
            looked.followedError = statusOfName(folder, name.c_str(), true, looked.status.followed);
    });
}

bool Listing::regularFile(const Item& item, Status& status)
{
    // A folder or device is refused without a lookup. A DT_REG entry is still looked up, because
    // the caller receives its status.
    if (item.type != DT_REG && typeKnown(item.type))
        return false;
    return statusOf(item, status) && S_ISREG(status.followed.st_mode);
}

bool Listing::sameFileUnderAnotherName(const Item& other, const struct stat& file)
{
    // Compares the inode number from the folder's reading, which for a link would be the link's
    // own; isRawFileBeside() comes here only with a raw of type DT_REG.
    if (!readInodeMayBe(other.inode, file))
        return false;
    struct stat status {};
    return followedStatusOf(contents.cName(other), status) && sameObject(status, file);
}

bool Listing::isRawFileBeside(const Item& raw, const Item& jpeg, const Status& jpegStatus)
{
    // With no link on either side, only a second hard link could make both names one file, so a
    // lookup is often spared.
    if (raw.type == DT_REG && !S_ISLNK(jpegStatus.own.st_mode))
        return !sameFileUnderAnotherName(raw, jpegStatus.followed);
    if (raw.type != DT_REG && typeKnown(raw.type))
        return false;
    struct stat status {};
    return followedStatusOf(contents.cName(raw), status) && S_ISREG(status.st_mode)
           && !sameObject(status, jpegStatus.followed)
           && !isTheFileAfterAll(contents.cName(raw), status, jpeg, jpegStatus.followed);
}

bool Listing::isTheFileAfterAll(const char* name, const struct stat& found, const Item& file,
                                const struct stat& fileStatus)
{
    // Alike as a file is known where the mount keeps no numbers.
    Keeping byStatus;
    byStatus.numbers = false;
    // Two files whose stamps differ are settled here, without opening anything.
    if (planning_ || !sameFile(stampOf(fileStatus), stampOf(found), byStatus))
        return false;
    // Held open while the other name is looked up again, so that both numbers are taken while the
    // file is in use and can be compared. Links are followed, as in that lookup. If any step fails
    // the answer is false, and the two count as different files.
    const Descriptor held(openat(fd, contents.cName(file), O_PATH | O_CLOEXEC));
    struct stat heldStatus {};
    struct stat again {};
    return held.isOpen() && fstat(held.get(), &heldStatus) == 0 && lookUp(name, true, again) == 0
           && sameObject(again, heldStatus);
}

}  // namespace pairsweep
