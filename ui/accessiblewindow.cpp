// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "accessiblewindow.h"

#include <QAccessibleWidget>
#include <QSet>
#include <QWidget>

namespace {

// Built on first use and shared by presentAsWindow, which fills it, and windowFactory, which looks
// names up in it.
QSet<QString>& windowClasses()
{
    static QSet<QString> classes;
    return classes;
}

QAccessibleInterface* windowFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType() || !windowClasses().contains(className))
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // A widget of a named class placed inside another gets null here, so Qt goes on to its other
    // factories.
    if (!widget->isWindow())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

}  // namespace

void presentAsWindow(const char* className)
{
    static const bool installed = (QAccessible::installFactory(windowFactory), true);
    Q_UNUSED(installed);
    // Runs on every call, unlike the installation above; a repeated name leaves the set unchanged.
    windowClasses().insert(QString::fromLatin1(className));
}
