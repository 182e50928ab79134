// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "captureahead.h"

#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace pairsweep {

CaptureAhead::CaptureAhead()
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

void CaptureAhead::add(Job job)
{
    if (!worker_.joinable())
        return;
    const std::lock_guard lock(mutex_);
    slots_.push_back({std::move(job), false, {}});
}

void CaptureAhead::begin()
{
    changed_.notify_all();
}

std::optional<CapturedPair> CaptureAhead::take(std::size_t position)
{
    std::unique_lock lock(mutex_);
    if (slots_.empty() || slots_.front().job.position != position)
        return std::nullopt;
    changed_.wait(lock, [&] { return slots_.front().done; });
    CapturedPair read = std::move(slots_.front().read);
    slots_.pop_front();
    --next_;
    return read;
}

void CaptureAhead::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || next_ < slots_.size(); });
        if (stopping_)
            return;
        // Slots stay where they are while they are read: only the pass takes
        // them, and only once they are done.
        const Job job = slots_[next_].job;
        lock.unlock();
        CapturedPair read = this->read(job);
        lock.lock();
        Slot& slot = slots_[next_];
        slot.read = std::move(read);
        slot.done = true;
        ++next_;
        changed_.notify_all();
    }
}

CapturedPair CaptureAhead::read(const Job& job)
{
    CapturedPair read;
    if (!folder_.isOpen() || folderPath_ != job.folderPath) {
        folder_ = Folder::open(job.folderPath);
        folderPath_ = job.folderPath;
    }
    // The pass refuses another folder anyway.
    if (!folder_.isOpen() || folder_.identity() != job.folder)
        return read;
    struct stat status {};
    int error = 0;
    read.jpeg = captureListedJpeg(folder_.fd(), job.name, job.stamp, status, error);
    if (!read.jpeg.capture.time.empty() && !job.rawName.empty())
        read.raw = captureEntry(folder_.fd(), job.rawName, FileKind::Raw);
    return read;
}

}  // namespace pairsweep
