// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "statusline.h"

#include "shownpath.h"
#include "statustext.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>
#include <utility>

namespace {

constexpr int kShowInterval = 40;  // milliseconds

// The widest text that a scan of any real card or disk leaves on the bar.
QString widestCountText()
{
    constexpr std::int64_t kNearlyATerabyte = (std::int64_t{1023} << 30) + (std::int64_t{99} << 30) / 100;
    return shownPath(pairsweep::foundText("JPEG", 9999999, kNearlyATerabyte));
}

}  // namespace

StatusLine::StatusLine(QWidget* parent)
    : QStatusBar(parent)
    , label_(new QLabel(this))
{
    label_->setObjectName("StatusBar1Text");
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // As tall as the lines kept, whatever the text: the bar's own height
    // then follows the font and the width alone.
    label_->setFixedHeight(labelHeight(1));
    addPermanentWidget(label_, 1);
    setSizeGripEnabled(true);
    catchUp_.setSingleShot(true);
    connect(&catchUp_, &QTimer::timeout, this, &StatusLine::showText);
}

void StatusLine::setSimpleText(const QString& text)
{
    text_ = text;
    // Details that no longer belong to the text leave the tooltip at once.
    const bool hadDetails = !std::exchange(details_, QString()).isEmpty();
    if (std::exchange(whole_, false))
        fitLines();
    if (hadDetails || !sinceShown_.isValid() || sinceShown_.elapsed() >= kShowInterval)
        showText();
    else if (!catchUp_.isActive())
        catchUp_.start(kShowInterval);
    emit simpleTextChanged(text);
}

void StatusLine::setWholeText(const QString& text)
{
    text_ = text;
    details_.clear();
    whole_ = true;
    fitLines();
    showText();
    emit simpleTextChanged(text);
}

void StatusLine::setDetails(const QString& details)
{
    details_ = details;
    showText();
}

void StatusLine::fitLines()
{
    const int height = labelHeight(reservedLines(width()));
    if (height == label_->height())
        return;
    label_->setFixedHeight(height);
    // The window places the bar again at its new height.
    updateGeometry();
}

int StatusLine::labelWidth(int width) const
{
    // The size grip and the margins take the same room at any width.
    const int around = this->width() > 0 && label_->width() > 0
                           ? this->width() - label_->width()
                           : QStatusBar::sizeHint().width() - label_->sizeHint().width();
    return std::max(1, width - std::max(0, around));
}

int StatusLine::linesFor(const QString& text, int width) const
{
    const QFontMetrics metrics = label_->fontMetrics();
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
    return std::max(1, 1 + (wrapped.height() - metrics.height() + metrics.lineSpacing() - 1) / metrics.lineSpacing());
}

int StatusLine::labelHeight(int lines) const
{
    const QFontMetrics metrics = label_->fontMetrics();
    return metrics.height() + (lines - 1) * metrics.lineSpacing();
}

int StatusLine::reservedLines(int width) const
{
    const int lines = linesFor(widestCountText(), labelWidth(width));
    return whole_ ? std::max(lines, linesFor(text_, labelWidth(width))) : lines;
}

int StatusLine::heightForWidth(int width) const
{
    // The bar around the label, and the label at that width.
    return QStatusBar::sizeHint().height() - label_->minimumHeight() + labelHeight(reservedLines(width));
}

void StatusLine::changeEvent(QEvent* event)
{
    QStatusBar::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The room kept for lines changes with the font: the window places
        // the bar again.
        label_->setFixedHeight(labelHeight(reservedLines(width())));
        updateGeometry();
        showText();
    }
}

void StatusLine::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    label_->setFixedHeight(labelHeight(reservedLines(width())));
    showText();
}

void StatusLine::showText()
{
    catchUp_.stop();
    const int width = label_->contentsRect().width() > 0 ? label_->contentsRect().width() : labelWidth(this->width());
    const bool fits = linesFor(text_, width) <= reservedLines(this->width());
    label_->setText(fits ? text_ : label_->fontMetrics().elidedText(text_, Qt::ElideMiddle, width));
    QString tip = fits ? QString() : text_;
    if (!details_.isEmpty())
        tip += (tip.isEmpty() ? "" : "\n\n") + details_;
    setToolTip(tip);
    sinceShown_.start();
}
