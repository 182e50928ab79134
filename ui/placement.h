// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Where the window goes when it is first shown.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The window's top left corner: centred on the desktop (the area all screens
// span), then moved into the available area (the desktop less panels and
// docks) where it would stick out. A window larger than the available area
// starts at that area's top or left edge, so that its title bar can be
// reached; along an edge where it fits it stays centred.
QPoint initialWindowPosition(const QRect& desktop, const QRect& available, const QSize& window);
