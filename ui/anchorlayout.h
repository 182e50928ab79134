// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Keeps each control's anchored distances to the client area's edges as the
// window is resized. The anchors come from the form description: a control's
// "anchors" property names the edges it keeps (akLeft, akTop, akRight,
// akBottom); "align" alBottom puts a control along the bottom edge at its
// natural height across the full width (the height it asks for at that
// width, where it has one). A control with "autoSize" set grows where the
// design's size is too small for its text at the font in use: a field or
// box to its natural height, a check box to its natural size, a push button
// to the size its caption needs. The design's figures are the least each
// gets, so at the design's font nothing moves.
//
// A control that grew pushes the controls beside it on its right, and those
// below it, as far as it must so that none covers it; a control anchored to
// the bottom edge never reaches into the control along the bottom. A control
// whose "wrapBelow" names another, and that would stick out past the right
// edge, goes right below that other control instead, pushing what is under
// it down.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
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
        QString wrapBelow;  // the object name of the control it goes below
    };
    // Where each control goes when the controls are designed at these places.
    std::vector<QRect> layOut(const std::vector<QRect>& designs) const;
    QWidget* form_;
    QSize design_;
    std::vector<Item> items_;
};
