// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "captureahead.h"

#include <system_error>
#include <utility>

#include <sys/stat.h>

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
    // A slot past the queued ones is the pass's alone until begin() hands
    // it over: neither taken nor read.
    Slot& slot = slots_[(queued_ + adding_) % slots_.size()];
    slot.job = job;
    slot.done.store(false, std::memory_order_relaxed);
    ++adding_;
}

void CaptureAhead::begin()
{
    if (adding_ == 0)
        return;
    {
        const std::lock_guard lock(mutex_);
        queued_ += adding_;
    }
    adding_ = 0;
    changed_.notify_all();
}

std::optional<CapturedPair> CaptureAhead::take(std::size_t position)
{
    // The counts of queued and taken slots, and the jobs, are the pass's own.
    if (taken_ == queued_ || slots_[taken_ % slots_.size()].job.position != position)
        return std::nullopt;
    Slot& slot = slots_[taken_ % slots_.size()];
    // Read already, as it mostly is: the thread is done with the slot.
    if (slot.done.load(std::memory_order_acquire)) {
        ++taken_;
        return std::move(slot.read);
    }
    std::unique_lock lock(mutex_);
    if (!slot.done.load(std::memory_order_relaxed) && begun_ == taken_) {
        // Not begun yet: the pass reads it sooner itself than it would wake
        // the thread and wait for it.
        ++begun_;
        ++taken_;
        return std::nullopt;
    }
    // Being read: the thread tells when it is done.
    changed_.wait(lock, [&] { return slot.done.load(std::memory_order_relaxed); });
    ++taken_;
    return std::move(slot.read);
}

void CaptureAhead::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || begun_ < queued_; });
        if (stopping_)
            return;
        // A slot begun is not written by the pass until it has been taken.
        Slot& slot = slots_[begun_ % slots_.size()];
        ++begun_;
        const Job job = slot.job;
        lock.unlock();
        CapturedPair read = this->read(job);
        lock.lock();
        slot.read = std::move(read);
        slot.done.store(true, std::memory_order_release);
        changed_.notify_all();
    }
}

CapturedPair readHeaders(const Folder& folder, std::string_view systemName, const EntryStamp& listed,
                         std::string_view rawEndings, const MatchRule& rule)
{
    const int folderFd = folder.fd();
    CapturedPair read;
    read.jpeg = captureListedJpeg(folderFd, std::string(systemName), listed, folder.keeping());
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
    // A folder that could not be opened keeps its files anyway.
    if (!job.folder || !job.folder->isOpen())
        return {};
    return readHeaders(*job.folder, job.name, job.stamp, job.rawEndings, *job.rule);
}

}  // namespace pairsweep
