// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "placement.h"

#include <algorithm>

namespace {

// One axis: the centred start, moved inside [first, first + length) where it
// can be, else to first.
int placeAlong(int desktopStart, int desktopLength, int first, int length, int size)
{
    // Integer division rounds toward zero, as the centring is meant to.
    const int centred = desktopStart + (desktopLength - size) / 2;
    return std::max(first, std::min(centred, first + length - size));
}

}  // namespace

QPoint initialWindowPosition(const QRect& desktop, const QRect& available, const QSize& window)
{
    return {placeAlong(desktop.x(), desktop.width(), available.x(), available.width(), window.width()),
            placeAlong(desktop.y(), desktop.height(), available.y(), available.height(), window.height())};
}
