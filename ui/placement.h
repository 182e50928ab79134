// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Where the window goes when it is first shown.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The top left corner of a window (its client area) of this size centred on
// the desktop, the area all screens span.
QPoint centredOnDesktop(const QRect& desktop, const QSize& window);

// Where a window's frame (title bar and borders included), now covering
// frame, goes to lie within the available area, the desktop less panels and
// docks: moved in along an axis where it sticks out, and where it is larger
// than the area, to the area's top or left edge so that the title bar can be
// reached. The frame's new top left corner; frame.topLeft() when it lies
// within already.
QPoint keptWithin(const QRect& available, const QRect& frame);

// The size of a window that opens in room of this size: the design's size,
// or the room's along an axis where the design's does not fit.
QSize fittedSize(const QSize& design, const QSize& room);

// Where a window's frame, now covering frame, goes and how large it is then:
// no larger than the room on its screen (that screen's available area)
// along either axis, and placed as keptWithin() places it in the available
// area of all screens, except that along an axis where it had to be made
// smaller it fills its screen's room from edge to edge.
QRect fittedFrame(const QRect& available, const QRect& room, const QRect& frame);
