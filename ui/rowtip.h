// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// What a row of the file list shows when the pointer rests on it: its full
// path, its size, the time its header says it was shot, and the photo, from
// the picture a camera embeds in the JPEG file where there is one, else from
// the photo itself scaled down. The text shows at once; the rest is read on
// threads of its own and added when it comes, so that the window never waits
// for a card or a share. A file that cannot be read shows its text alone.
#pragma once

#include <QFrame>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class QLabel;

// What reading a listed photo gave: empty where it gave nothing.
struct PhotoLook {
    QString takenAt;  // "Taken 2026-12-20 14:03:55"
    QImage photo;     // at most kPhotoSide pixels along its longer side
};

// Reads a photo as the tooltip shows it: the embedded picture where the
// file has one, else the photo decoded at a reduced size. Slow on a card or a
// share; a file that cannot be read gives an empty look.
PhotoLook readPhotoLook(const std::string& systemPath);

class RowTip : public QFrame {
    Q_OBJECT

public:
    static constexpr int kPhotoSide = 256;

    explicit RowTip(QWidget* parent);
    ~RowTip() override;

    // Shows the tip of the row at this position, its text now and its photo
    // once read, near the pointer's global position.
    void showFor(int row, const std::string& systemPath, const QString& text, const QPoint& globalPosition);
    // Reads the photo of a row the pointer has come to rest on, before its
    // tip is asked for, so that the tip shows it at once.
    void readAhead(const std::string& systemPath);
    // The row whose tip shows; -1 when none does.
    int row() const { return isVisible() ? row_ : -1; }
    // The photos read so far belong to the list as it was.
    void forget();

signals:
    // A photo's look has been read (or found to have none), and shown if its
    // tip shows.
    void lookRead();

private:
    // Reads the photo on a thread of the readers', unless it is known or
    // being read.
    void read(const std::string& systemPath);
    void show(const PhotoLook& look);
    void place(const QPoint& globalPosition);

    QLabel* photo_;
    QLabel* text_;
    QString baseText_;
    std::string path_;
    int row_ = -1;
    QHash<QByteArray, PhotoLook> looks_;  // by path, since the list was made
    QSet<QByteArray> reading_;
    // Reads asked for so far, which a read not yet begun compares itself
    // with; and the list's generation, which a read's result must match.
    std::shared_ptr<std::atomic<unsigned>> asked_ = std::make_shared<std::atomic<unsigned>>(0);
    static constexpr unsigned kReadsWorthWaitingFor = 4;
    unsigned generation_ = 0;
    // Photos are read two at a time at most; one that hangs on a dead share
    // holds only its own thread.
    QThreadPool readers_;
};
