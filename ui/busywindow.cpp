// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "busywindow.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

BusyWindow::BusyWindow(QWidget& window, const std::vector<QWidget*>& controls, QAbstractButton* live)
    : window_(window)
    , live_(live)
    , focus_(window.focusWidget())
{
    // The window works, though it still takes the one press that stops it.
    QApplication::setOverrideCursor(live ? Qt::BusyCursor : Qt::WaitCursor);
    QCoreApplication::instance()->installEventFilter(this);
    for (QWidget* control : controls) {
        // Only what was set enabled: a control disabled already stays so.
        if (control == live || control->testAttribute(Qt::WA_ForceDisabled))
            continue;
        disabled_.emplace_back(control);
        control->setEnabled(false);
    }
}

BusyWindow::~BusyWindow()
{
    for (const QPointer<QWidget>& control : disabled_)
        if (control)
            control->setEnabled(true);
    // A control that loses its focus as it is disabled does not get it back
    // when enabled again; typing goes on where it was.
    if (focus_ && focus_->isEnabled())
        focus_->setFocus(Qt::OtherFocusReason);
    QCoreApplication::instance()->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

bool BusyWindow::isInput(const QEvent& event)
{
    // Mouse, wheel, keys, touch, tablet and context menus are input events;
    // shortcuts, drops, and the tooltips and help that hovering asks for
    // act on the window too.
    if (event.isInputEvent())
        return true;
    switch (event.type()) {
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::InputMethod: return true;
    default: return false;
    }
}

bool BusyWindow::eventFilter(QObject* receiver, QEvent* event)
{
    if (!isInput(*event) || !belongsToWindow(receiver))
        return false;
    if (live_ && live_->isEnabled()) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
                live_->click();
            return true;
        }
        // The window passes the pointer and the keys on to its controls,
        // where the others are turned away.
        if (receiver == window_.windowHandle() && event->type() != QEvent::Wheel)
            return false;
        // Its own clicks, and the pointer's moves over it that let a press
        // and its release meet.
        if (receiver == live_
            && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
                || event->type() == QEvent::MouseMove || event->type() == QEvent::Enter
                || event->type() == QEvent::Leave || event->type() == QEvent::KeyRelease
                || event->type() == QEvent::HoverMove))
            return false;
        if (receiver == live_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            return key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter;
        }
    }
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop)
        event->ignore();
    return true;
}

bool BusyWindow::belongsToWindow(QObject* receiver) const
{
    if (receiver == window_.windowHandle())
        return true;
    const auto* widget = qobject_cast<QWidget*>(receiver);
    return widget && widget->window() == &window_;
}
