// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "captureahead.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep {

CaptureAhead::CaptureAhead(std::size_t room)
    : slots_(room)
{
    try {
        worker_ = std::thread(&CaptureAhead::work, this);
    } catch (const std::system_error&) {
        // No thread to be had: take() answers nothing, and the pass reads the
        // headers itself.
    }
}

CaptureAhead::~CaptureAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void CaptureAhead::add(const Job& job)
{
    if (!worker_.joinable())
        return;
    const std::lock_guard lock(mutex_);
    Slot& slot = slots_[queued_ % slots_.size()];
    slot.job = job;
    slot.done = false;
    ++queued_;
}

void CaptureAhead::begin()
{
    changed_.notify_all();
}

std::optional<CapturedPair> CaptureAhead::take(std::size_t position)
{
    std::unique_lock lock(mutex_);
    if (taken_ == queued_ || slots_[taken_ % slots_.size()].job.position != position)
        return std::nullopt;
    Slot& slot = slots_[taken_ % slots_.size()];
    changed_.wait(lock, [&] { return slot.done; });
    ++taken_;
    return std::move(slot.read);
}

bool CaptureAhead::unlink(Unlink job)
{
    if (!worker_.joinable())
        return false;
    bool idle = false;
    {
        const std::lock_guard lock(mutex_);
        unlinks_.push_back(std::move(job));
        idle = idle_;
    }
    // A thread at work finds the unlink when it looks next: waking it costs
    // a call for nothing.
    if (idle)
        changed_.notify_all();
    return true;
}

void CaptureAhead::unlinked(std::vector<Unlink>& done, bool wait)
{
    std::unique_lock lock(mutex_);
    if (wait)
        changed_.wait(lock, [&] { return unlinks_.empty() && unlinking_ == 0; });
    for (Unlink& job : unlinked_)
        done.push_back(std::move(job));
    unlinked_.clear();
}

void CaptureAhead::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        idle_ = true;
        changed_.wait(lock, [&] { return stopping_ || begun_ < queued_ || !unlinks_.empty(); });
        idle_ = false;
        if (stopping_)
            return;
        // The pass waits for the next file it meets to be read; an unlink
        // keeps no one waiting, and is done while the reading is ahead.
        if (!unlinks_.empty() && (begun_ == queued_ || begun_ > taken_)) {
            Unlink job = std::move(unlinks_.front());
            unlinks_.pop_front();
            ++unlinking_;
            lock.unlock();
            job.error = unlinkat(job.folder, job.name.c_str(), 0) == 0 ? 0 : errno;
            lock.lock();
            --unlinking_;
            unlinked_.push_back(std::move(job));
            changed_.notify_all();
            continue;
        }
        // A slot begun is not written by the pass until it has been taken.
        Slot& slot = slots_[begun_ % slots_.size()];
        ++begun_;
        const Job job = slot.job;
        lock.unlock();
        CapturedPair read = this->read(job);
        lock.lock();
        slot.read = std::move(read);
        slot.done = true;
        changed_.notify_all();
    }
}

CapturedPair readHeaders(int folderFd, std::string_view systemName, const EntryStamp& listed,
                         std::string_view rawEndings, const MatchRule& rule)
{
    CapturedPair read;
    read.jpeg = captureListedJpeg(folderFd, std::string(systemName), listed);
    if (read.jpeg.state != CapturedFile::State::Read)
        return read;
    // A JPEG file that says nothing of its shot cannot disagree with any RAW
    // file, nor be the only good copy of a shot: its RAW files' headers could
    // not change what happens to it, and they are left unread. What the step
    // proves of them after the withdrawal is all that counts then.
    const bool headersTell = read.jpeg.capture != Capture{};
    for (std::string& raw : rawNamesOf(systemName, rawEndings, rule)) {
        CapturedFile file = headersTell ? captureEntry(folderFd, raw, FileKind::Raw) : CapturedFile{};
        read.raws.emplace_back(std::move(raw), std::move(file));
    }
    return read;
}

CapturedPair CaptureAhead::read(const Job& job)
{
    if (folderOpened_ != job.folder) {
        folder_ = Folder::open(job.folder->systemPath);
        folderOpened_ = job.folder;
    }
    // The pass refuses another folder anyway.
    if (!folder_.isOpen() || folder_.identity() != job.folder->identity)
        return {};
    return readHeaders(folder_.fd(), job.name, job.stamp, job.rawEndings, *job.folder->rule);
}

}  // namespace pairsweep
