// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "rowtip.h"

#include "preview.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The photo turned as the camera said it was held.
QImage turned(QImage image, QImageIOHandler::Transformations transformation)
{
    // The order counts: Qt's Rotate180 is Mirror and Flip together, Rotate270 is both plus
    // Rotate90, and the combined cases mirror or flip first and turn last. Turning first would
    // swap MirrorAndRotate90 with FlipAndRotate90.
    if (transformation & QImageIOHandler::TransformationMirror)
        image = image.mirrored(true, false);
    if (transformation & QImageIOHandler::TransformationFlip)
        image = image.mirrored(false, true);
    if (transformation & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

QSize fitting(QSize size)
{
    if (!size.isValid())
        return {};
    // boundedTo() keeps a small picture from being enlarged: 6000x4000 becomes 256x170, while
    // 160x120 would scale to 256x192 and stays 160x120.
    return size.scaled(QSize(RowTip::kPhotoSide, RowTip::kPhotoSide), Qt::KeepAspectRatio).boundedTo(size);
}

QString takenAt(const std::string& captureTime)
{
    // Only the length is checked: ten characters of date, one separator, eight of time.
    // "2026:12:20 14:03:55" gives "Taken 2026-12-20 14:03:55", the colons being replaced in the
    // date alone.
    if (captureTime.size() != 19)
        return {};
    QString date = QString::fromLatin1(captureTime.substr(0, 10));
    date.replace(':', '-');
    return "Taken " + date + " " + QString::fromLatin1(captureTime.substr(11));
}

}  // namespace

PhotoLook readPhotoLook(const std::string& systemPath)
{
    pairsweep::PhotoPreview preview = pairsweep::readPhotoPreview(systemPath);
    PhotoLook look;
    if (preview.state != pairsweep::PhotoPreview::State::Read)
        return look;
    look.takenAt = takenAt(preview.captureTime);
    QFile file;
    // QFile only borrows the handle that preview holds, and being declared later it is destroyed
    // first. From here on, a failure still returns the time taken.
    if (!file.open(preview.file.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return look;
    QImageReader whole(&file, "jpeg");
    // How the camera was held, from the photo's own header.
    const QImageIOHandler::Transformations transformation = whole.transformation();
    if (!preview.thumbnail.empty()) {
        QImage picture = QImage::fromData(preview.thumbnail.data(), static_cast<int>(preview.thumbnail.size()), "JPEG");
        // An embedded picture that does not decode falls through to the photo itself.
        if (!picture.isNull()) {
            picture = picture.scaled(fitting(picture.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            look.photo = turned(picture, transformation);
            return look;
        }
    }
    // The decoder scales down as it reads, at a fraction of a whole
    // decoding's time; the size is known from the header alone.
    file.seek(0);
    // A fresh reader from the start of the file, since the first one has already read from it.
    // This one turns the photo itself, after scaling, so turned() is not called here.
    QImageReader reader(&file, "jpeg");
    reader.setAutoTransform(true);
    const QSize scaled = fitting(reader.size());
    if (!scaled.isValid())
        return look;
    reader.setScaledSize(scaled);
    look.photo = reader.read();
    return look;
}

RowTip::RowTip(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::BypassGraphicsProxyWidget | Qt::WindowTransparentForInput)
    , photo_(new QLabel(this))
    , text_(new QLabel(this))
{
    setObjectName("rowTip");
    // The pointer goes through it to the rows below, which it then follows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    photo_->setObjectName("rowTipPhoto");
    text_->setObjectName("rowTipText");
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // A path may hold characters that look like markup; they must show as they are.
    text_->setTextFormat(Qt::PlainText);
    text_->setForegroundRole(QPalette::ToolTipText);
    photo_->setAlignment(Qt::AlignCenter);
    photo_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(photo_);
    layout->addWidget(text_);
    readers_.setMaxThreadCount(2);
}

RowTip::~RowTip()
{
    // Reads not yet begun are dropped and those under way are waited for, because each ends by
    // posting its result to this object.
    readers_.clear();
    readers_.waitForDone();
}

void RowTip::showFor(int row, const std::string& systemPath, const QString& text, const QPoint& globalPosition)
{
    row_ = row;
    path_ = systemPath;
    baseText_ = text;
    const auto known = looks_.constFind(QByteArray::fromStdString(systemPath));
    show(known == looks_.constEnd() ? PhotoLook{} : *known);
    // After the text and photo are set, as the place depends on the tip's size.
    place(globalPosition);
    QFrame::show();
    raise();
    // An empty look counts as known too, so a file that gave nothing is not read again until
    // forget().
    if (known == looks_.constEnd())
        read(systemPath);
}

void RowTip::readAhead(const std::string& systemPath)
{
    read(systemPath);
}

void RowTip::read(const std::string& systemPath)
{
    const QByteArray key = QByteArray::fromStdString(systemPath);
    if (looks_.contains(key) || reading_.contains(key))
        return;
    reading_.insert(key);
    const unsigned asked = ++*asked_;
    const QPointer<RowTip> tip(this);
    const unsigned generation = generation_;
    readers_.start([tip, systemPath, key, asked, generation, latest = asked_] {
        // Asked for long before the rows the pointer rests on now: not worth
        // the time on a slow card.
        const bool stale = *latest - asked >= kReadsWorthWaitingFor;
        const PhotoLook look = stale ? PhotoLook{} : readPhotoLook(systemPath);
        QMetaObject::invokeMethod(
            tip.data(),
            [tip, key, look, stale, generation] {
                // This runs on the tip's own thread, so the tables need no lock. The generation is
                // checked before reading_ is touched, since the same path may be under way again
                // for the new list.
                if (!tip || generation != tip->generation_)
                    return;
                tip->reading_.remove(key);
                // Nothing is stored for a skipped read, so the path can be asked for again.
                if (stale)
                    return;
                tip->looks_.insert(key, look);
                if (tip->isVisible() && QByteArray::fromStdString(tip->path_) == key)
                    tip->show(look);
                emit tip->lookRead();
            },
            Qt::QueuedConnection);
    });
}

void RowTip::forget()
{
    readers_.clear();
    ++generation_;
    // The reads dropped above never report back; left in here, their paths could not be read
    // again.
    reading_.clear();
    looks_.clear();
    hide();
}

void RowTip::show(const PhotoLook& look)
{
    text_->setText(look.takenAt.isEmpty() ? baseText_ : baseText_ + "\n" + look.takenAt);
    if (look.photo.isNull()) {
        photo_->clear();
        photo_->hide();
    } else {
        photo_->setPixmap(QPixmap::fromImage(look.photo));
        photo_->show();
    }
    adjustSize();
}

void RowTip::place(const QPoint& globalPosition)
{
    // Below and right of the pointer, as a tooltip goes, within the screen.
    QPoint at = globalPosition + QPoint(2, 16);
    if (const QScreen* screen = QGuiApplication::screenAt(globalPosition)) {
        const QRect room = screen->availableGeometry();
        // The left edge wins if the tip is wider than the screen.
        at.setX(std::max(room.left(), std::min(at.x(), room.right() - width())));
        // Too low, the tip goes above the pointer instead of sliding over it: with the bottom at
        // 1079, the pointer at 1000 and a height of 250, its top is at 746.
        if (at.y() + height() > room.bottom())
            at.setY(globalPosition.y() - height() - 4);
    }
    move(at);
}
