// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The main window as assistive technology sees it: a window with a title
// (a "frame" to AT-SPI), not the plain pane Qt makes of a top-level QWidget.
#pragma once

// Makes every window of the named class present itself so; safe to call
// more than once.
void presentAsWindow(const char* className);
