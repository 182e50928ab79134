// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "busywindow.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>
#include <QWindow>

BusyWindow::BusyWindow(QWidget& window, const std::vector<QWidget*>& controls)
    : window_(window)
    , focus_(window.focusWidget())
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::instance()->installEventFilter(this);
    for (QWidget* control : controls) {
        // Only what was set enabled: a control disabled already stays so.
        if (control->testAttribute(Qt::WA_ForceDisabled))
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
