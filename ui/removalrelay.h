// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The removal pass on a thread of its own. One removal on a slow card or
// share can take a second; on the window's thread that second would go
// unanswered (no repaint, the desktop's pings unanswered, an offer to force
// the program to quit). Here the window's thread only handles its events
// meanwhile, and what the pass tells reaches the window's side, on the
// window's thread and in the order told, through its event queue: at once
// after a quiet moment, and while files go fast, in batches a few times a
// second, so that neither thread spends its time on the other.
#pragma once

#include "removal.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class QAbstractEventDispatcher;

class RemovalRelay final : public QObject, private pairsweep::RemovalProgress {
    Q_OBJECT

public:
    // What the pass tells goes to shown, on the thread that calls run().
    explicit RemovalRelay(pairsweep::RemovalProgress& shown);
    RemovalRelay(const RemovalRelay&) = delete;
    RemovalRelay& operator=(const RemovalRelay&) = delete;

    using Pass = std::function<pairsweep::RemovalResult(pairsweep::RemovalProgress&)>;
    // Runs the pass on another thread while this one handles its events, and
    // returns once the pass has ended and all it told has reached shown;
    // what the pass threw is thrown here. Whatever the pass reads must stay
    // as it is until then.
    pairsweep::RemovalResult run(const Pass& pass);
    // From any thread: the pass ends after the file in hand.
    void stop() { stopRequested_ = true; }

    // How long what the pass tells waits, at most, once a batch has gone.
    static constexpr int kBatchMilliseconds = 50;

signals:
    // Some of what the pass told has just reached shown.
    void told();

private:
    // The pass's side: each call is queued for the window's thread.
    void removed(std::size_t position) override;
    void stays(std::size_t position, const std::string& reason) override;
    void mediumGone(std::size_t position, const std::string& reason) override;
    bool stopRequested() override { return stopRequested_; }
    void setStatusText(const std::string& text) override;

    struct Report {
        enum class Kind { Removed, Stays, MediumGone, StatusText } kind;
        std::size_t position;
        std::string text;
    };
    void queue(Report report);
    // On the window's thread: hands everything queued so far to shown.
    void deliver();

    pairsweep::RemovalProgress& shown_;
    std::mutex mutex_;
    std::vector<Report> queued_;  // guarded by mutex_
    // A delivery is on its way, or the pause after one has not ended: what
    // comes meanwhile waits for it. Guarded by mutex_.
    bool deliveryPosted_ = false;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> ended_{false};
    QAbstractEventDispatcher* dispatcher_ = nullptr;  // the window's thread's
    QTimer pause_;                                    // after each batch
};
