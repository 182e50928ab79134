// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "captureahead.h"

#include "fsrules.h"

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
        slot.done = true;
        changed_.notify_all();
    }
}

CapturedPair CaptureAhead::read(const Job& job)
{
    CapturedPair read;
    if (folderOpened_ != job.folder) {
        folder_ = Folder::open(job.folder->systemPath);
        folderOpened_ = job.folder;
    }
    // The pass refuses another folder anyway.
    if (!folder_.isOpen() || folder_.identity() != job.folder->identity)
        return read;
    const std::string name(job.name);
    struct stat status {};
    int error = 0;
    read.jpeg = captureListedJpeg(folder_.fd(), name, job.stamp, status, error);
    // Where the name alone gives the RAW file, it is read here too.
    const MatchRule& rule = *job.folder->rule;
    if (!read.jpeg.capture.time.empty() && rule.kind == MatchRule::Kind::Companion && name.ends_with(".jpg"))
        read.raw = captureEntry(folder_.fd(), companionPath(name, rule.extensions.front()), FileKind::Raw);
    return read;
}

}  // namespace pairsweep
