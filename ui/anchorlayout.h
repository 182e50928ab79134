// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Keeps each control's anchored distances to the client area's edges as the
// window is resized. The anchors come from the form description: a control's
// "anchors" property names the edges it keeps (akLeft, akTop, akRight,
// akBottom); "align" alBottom puts a control along the bottom edge at its
// natural height across the full width. A control with "autoSize" set grows
// to its natural height where the design's is too small for the font, and a
// button (a check box) to its natural width as well, so that its caption is
// never cut off; the design's figures are the least it gets.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

class AnchorLayout {
public:
    // Takes the form's current size and the controls' current places as the
    // design they are anchored to.
    explicit AnchorLayout(QWidget* form);
    void apply();

private:
    struct Item {
        QPointer<QWidget> widget;
        QRect design;
        bool left = false, top = false, right = false, bottom = false;
        bool alongBottom = false;
        bool fitHeight = false, fitWidth = false;
    };
    QWidget* form_;
    QSize design_;
    std::vector<Item> items_;
};
