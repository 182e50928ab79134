// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Reads the headers of the JPEG files a removal pass is about to meet, and of
// their RAW files, on a thread of its own, so that the pass's own work per
// file stays what it was without them. Nothing read here is trusted on its
// own: the pass takes it only for a file that shows, at its check, the very
// status of the file that was read.
#pragma once

#include "capture.h"
#include "folder.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace pairsweep {

class CaptureAhead {
public:
    struct Job {
        std::size_t position;
        std::string folderPath;  // system bytes, as scanned
        FolderIdentity folder;   // as scanned
        std::string name;
        EntryStamp stamp;     // as listed
        std::string rawName;  // the RAW file to read too, where the name alone gives it
    };

    CaptureAhead();
    ~CaptureAhead();
    CaptureAhead(const CaptureAhead&) = delete;
    CaptureAhead& operator=(const CaptureAhead&) = delete;

    // Queues the next file the pass will meet; the reading begins once the
    // queue is handed over with begin(), so that a batch wakes the thread once.
    void add(Job job);
    void begin();
    // What was read for the file at this position, once it has been; nothing
    // when it was not queued, or when no thread could be had to read it.
    std::optional<CapturedPair> take(std::size_t position);

private:
    struct Slot {
        Job job;
        bool done = false;
        CapturedPair read;
    };
    void work();
    CapturedPair read(const Job& job);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Slot> slots_;  // in the order the pass meets them
    std::size_t next_ = 0;    // the first slot not yet begun
    bool stopping_ = false;
    Folder folder_;  // the folder of the last job read, the worker's own
    std::string folderPath_;
    std::thread worker_;
};

}  // namespace pairsweep
