// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "removalrelay.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <thread>
#include <utility>

RemovalRelay::RemovalRelay(pairsweep::RemovalProgress& shown)
    : shown_(shown)
{
    pause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, &RemovalRelay::deliver);
}

pairsweep::RemovalResult RemovalRelay::run(const Pass& pass)
{
    stopRequested_ = false;
    ended_ = false;
    dispatcher_ = QAbstractEventDispatcher::instance(QThread::currentThread());
    pairsweep::RemovalResult result;
    std::exception_ptr thrown;
    std::thread worker([&] {
        try {
            result = pass(*this);
        } catch (...) {
            thrown = std::current_exception();
        }
        // Nothing here may fail: waking the event loop allocates nothing.
        ended_ = true;
        dispatcher_->wakeUp();
    });
    // Joined however this ends: an error escaping the event loop still stops
    // the pass after the file in hand first.
    struct Joined {
        std::thread& worker;
        std::atomic<bool>& stop;
        ~Joined()
        {
            if (worker.joinable()) {
                stop = true;
                worker.join();
            }
        }
    } joined{worker, stopRequested_};
    // Not an event loop of its own: a request to quit, as when the last
    // window closes, ends the application's loop once this returns, and the
    // reports that come meanwhile still reach the window.
    while (!ended_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    pause_.stop();
    deliver();
    pause_.stop();
    {
        const std::lock_guard lock(mutex_);
        deliveryPosted_ = false;
    }
    if (thrown)
        std::rethrow_exception(thrown);
    return result;
}

void RemovalRelay::removed(std::size_t position)
{
    queue({Report::Kind::Removed, position, {}});
}

void RemovalRelay::stays(std::size_t position, const std::string& reason)
{
    queue({Report::Kind::Stays, position, reason});
}

void RemovalRelay::mediumGone(std::size_t position, const std::string& reason)
{
    queue({Report::Kind::MediumGone, position, reason});
}

void RemovalRelay::setStatusText(const std::string& text)
{
    queue({Report::Kind::StatusText, 0, text});
}

void RemovalRelay::queue(Report report)
{
    {
        const std::lock_guard lock(mutex_);
        queued_.push_back(std::move(report));
        // One delivery takes everything queued until it runs, and the pause
        // after it what comes meanwhile: a fast pass posts a few events a
        // second, not one a file.
        if (std::exchange(deliveryPosted_, true))
            return;
    }
    QMetaObject::invokeMethod(this, &RemovalRelay::deliver, Qt::QueuedConnection);
}

void RemovalRelay::deliver()
{
    std::vector<Report> reports;
    {
        const std::lock_guard lock(mutex_);
        // Nothing came in the pause: the next report goes at once.
        if (queued_.empty()) {
            deliveryPosted_ = false;
            return;
        }
        reports.swap(queued_);
    }
    for (const Report& report : reports) {
        switch (report.kind) {
        case Report::Kind::Removed: shown_.removed(report.position); break;
        case Report::Kind::Stays: shown_.stays(report.position, report.text); break;
        case Report::Kind::MediumGone: shown_.mediumGone(report.position, report.text); break;
        case Report::Kind::StatusText: shown_.setStatusText(report.text); break;
        }
    }
    emit told();
    pause_.start(kBatchMilliseconds);
}
