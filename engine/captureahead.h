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
#include "listedfiles.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pairsweep {

// Reads the headers a JPEG file's step needs, before the step: its own, and
// those of the RAW files it was listed for.
CapturedPair readHeaders(const Folder& folder, std::string_view systemName, const EntryStamp& listed,
                         std::string_view rawEndings, const MatchRule& rule);

class CaptureAhead {
public:
    struct Job {
        std::size_t position = 0;
        // The folder as the pass opened it for the file's run, shared with
        // the pass; the rule stays where it is for as long as the pass runs.
        std::shared_ptr<const Folder> folder;
        const MatchRule* rule = nullptr;
        std::string_view name;
        EntryStamp stamp;  // as listed
        std::string_view rawEndings;
    };

    // Room for this many files read ahead.
    explicit CaptureAhead(std::size_t room);
    ~CaptureAhead();
    CaptureAhead(const CaptureAhead&) = delete;
    CaptureAhead& operator=(const CaptureAhead&) = delete;

    // Whether another file may be queued now.
    bool hasRoom() const { return queued_ + adding_ - taken_ < slots_.size(); }
    // Queues the next file the pass will meet; the reading begins once the
    // queue is handed over with begin(), so that a batch takes the lock and
    // wakes the thread once.
    void add(const Job& job);
    void begin();
    // What was read for the file at this position, once it has been; nothing
    // when it was not queued, when the thread had not begun it (the pass
    // then reads it itself), or when no thread could be had to read it.
    std::optional<CapturedPair> take(std::size_t position);

private:
    struct Slot {
        Job job;
        // Set by the thread, under the lock, once read is written.
        std::atomic<bool> done{false};
        CapturedPair read;
    };
    void work();
    CapturedPair read(const Job& job);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;  // a ring, in the order the pass meets them
    // Counts of slots ever queued, begun and taken; the pass alone changes
    // queued_, under the lock, and reads it without.
    std::size_t queued_ = 0;
    std::size_t adding_ = 0;  // slots filled since the last begin()
    std::size_t begun_ = 0;
    std::size_t taken_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace pairsweep
