// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "placement.h"

#include <algorithm>

namespace {

// One axis: start moved inside [first, first + length) where it can be, else
// to first.
int keptAlong(int start, int size, int first, int length)
{
    return std::max(first, std::min(start, first + length - size));
}

}  // namespace

QPoint centredOnDesktop(const QRect& desktop, const QSize& window)
{
    // Integer division rounds toward zero, as the centring is meant to.
    return {desktop.x() + (desktop.width() - window.width()) / 2,
            desktop.y() + (desktop.height() - window.height()) / 2};
}

QPoint keptWithin(const QRect& available, const QRect& frame)
{
    return {keptAlong(frame.x(), frame.width(), available.x(), available.width()),
            keptAlong(frame.y(), frame.height(), available.y(), available.height())};
}

QSize fittedSize(const QSize& design, const QSize& room)
{
    return design.boundedTo(room);
}

QRect fittedFrame(const QRect& available, const QRect& room, const QRect& frame)
{
    QRect fitted(frame.topLeft(), fittedSize(frame.size(), room.size()));
    fitted.moveTopLeft(keptWithin(available, fitted));
    if (fitted.width() < frame.width())
        fitted.moveLeft(room.left());
    if (fitted.height() < frame.height())
        fitted.moveTop(room.top());
    return fitted;
}
