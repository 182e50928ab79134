// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "busywindow.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>
#include <QWindow>

BusyWindow::BusyWindow(QWidget& window)
    : window_(window)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::instance()->installEventFilter(this);
}

BusyWindow::~BusyWindow()
{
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
