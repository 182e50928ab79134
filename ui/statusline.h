// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The status bar: one text, replaced whole by each write. The text sits in a
// permanent label, so a status tip shown by the toolkit cannot wipe it.
//
// A scan writes a few texts per folder, thousands a second; laying each out
// and painting it would cost more than the scan. The text itself is always
// current (simpleText() and the signal), but the label takes it over at most
// every few dozen milliseconds, and the last one always shows.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

class StatusLine : public QStatusBar {
    Q_OBJECT
    Q_PROPERTY(QString simpleText READ simpleText WRITE setSimpleText NOTIFY simpleTextChanged)

public:
    explicit StatusLine(QWidget* parent = nullptr);

    QString simpleText() const { return text_; }
    void setSimpleText(const QString& text);

signals:
    void simpleTextChanged(const QString& text);

private:
    void showText();

    QLabel* label_;
    QString text_;
    QElapsedTimer sinceShown_;
    QTimer catchUp_;
};
