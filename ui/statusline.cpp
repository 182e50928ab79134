// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "statusline.h"

namespace {
constexpr int kShowInterval = 40;  // milliseconds
}

StatusLine::StatusLine(QWidget* parent)
    : QStatusBar(parent)
    , label_(new QLabel(this))
{
    label_->setObjectName("StatusBar1Text");
    addPermanentWidget(label_, 1);
    setSizeGripEnabled(true);
    catchUp_.setSingleShot(true);
    connect(&catchUp_, &QTimer::timeout, this, &StatusLine::showText);
}

void StatusLine::setSimpleText(const QString& text)
{
    text_ = text;
    if (!sinceShown_.isValid() || sinceShown_.elapsed() >= kShowInterval)
        showText();
    else if (!catchUp_.isActive())
        catchUp_.start(kShowInterval);
    emit simpleTextChanged(text);
}

void StatusLine::showText()
{
    catchUp_.stop();
    label_->setText(text_);
    sinceShown_.start();
}
