// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The status bar: one text, replaced whole by each write. The text sits in a
// permanent label, so a status tip shown by the toolkit cannot wipe it.
//
// A scan writes a few texts per folder, thousands a second; laying each out
// and painting it would cost more than the scan. The text itself is always
// current (simpleText() and the signal), but the label takes it over at most
// every few dozen milliseconds, and the last one always shows.
//
// The bar keeps room for as many lines as the widest count and total text
// needs at its width and font (one, unless the font is large or the window
// narrow), so that its height does not jump with each text. A text that
// needs more, such as a long folder's path, is shortened in its middle to
// one line, and shows whole as the bar's tooltip, as do the details that a
// text may carry. A text set whole (the
// sentences that end a command) is never shortened: the bar takes the lines
// it needs until the next text.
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
    // Replaces the text as setSimpleText() does, and shows all of it at once.
    void setWholeText(const QString& text);
    // More than the text has room for (the folders a scan could not read):
    // shown in the tooltip, below the text where that is shortened, until
    // the next text is written.
    void setDetails(const QString& details);
    QString details() const { return details_; }

    // The lines the bar keeps room for at this width of its own.
    int reservedLines(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void simpleTextChanged(const QString& text);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showText();
    // Gives the label the height of the lines kept at the bar's width.
    void fitLines();
    // The label's width when the bar is this wide.
    int labelWidth(int width) const;
    int linesFor(const QString& text, int width) const;
    int labelHeight(int lines) const;

    QLabel* label_;
    QString text_;
    QString details_;
    bool whole_ = false;  // text_ was set whole
    QElapsedTimer sinceShown_;
    QTimer catchUp_;
};
