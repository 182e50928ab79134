// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// A window at work: while one of these lives, the window still repaints and
// can be closed, but none of its controls takes input (clicks, keys, the
// wheel, drops), as if a modal dialog were open over it. A busy cursor shows
// that it works, and the controls it is given show that they take nothing:
// they are disabled until it ends, then each is as it was, and the focus
// where it was. Input that arrives meanwhile is dropped, not kept for later.
// One control may stay live (a Stop button): it takes its clicks, and Escape
// anywhere in the window presses it.
#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

class BusyWindow : public QObject {
public:
    BusyWindow(QWidget& window, const std::vector<QWidget*>& controls, QAbstractButton* live = nullptr);
    ~BusyWindow() override;
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

    // Whether this event is input that the window must not take now.
    static bool isInput(const QEvent& event);

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    bool belongsToWindow(QObject* receiver) const;

    QWidget& window_;
    QPointer<QAbstractButton> live_;
    // The controls that were enabled, which it disabled.
    std::vector<QPointer<QWidget>> disabled_;
    QPointer<QWidget> focus_;
};
