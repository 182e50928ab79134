// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "anchorlayout.h"

#include <QAbstractButton>

#include <algorithm>

AnchorLayout::AnchorLayout(QWidget* form)
    : form_(form)
    , design_(form->size())
{
    for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QString anchors = child->property("anchors").toString();
        const bool alongBottom = child->property("align").toString() == "alBottom";
        if (anchors.isEmpty() && !alongBottom)
            continue;
        Item item;
        item.widget = child;
        item.design = child->geometry();
        item.alongBottom = alongBottom;
        item.fitHeight = child->property("autoSize").toBool();
        item.fitWidth = item.fitHeight && qobject_cast<QAbstractButton*>(child);
        for (const QString& anchor : anchors.split(',', Qt::SkipEmptyParts)) {
            const QString edge = anchor.trimmed();
            item.left |= edge == "akLeft";
            item.top |= edge == "akTop";
            item.right |= edge == "akRight";
            item.bottom |= edge == "akBottom";
        }
        items_.push_back(item);
    }
}

void AnchorLayout::apply()
{
    const int dw = form_->width() - design_.width();
    const int dh = form_->height() - design_.height();
    std::vector<QRect> places;
    places.reserve(items_.size());
    for (const Item& item : items_) {
        if (!item.widget || item.alongBottom) {
            places.emplace_back();
            continue;
        }
        QRect place = item.design;
        // An edge anchored on both sides stretches; anchored only on the
        // far side, the control moves.
        if (item.right)
            item.left ? place.setWidth(place.width() + dw) : place.moveLeft(place.left() + dw);
        if (item.bottom)
            item.top ? place.setHeight(place.height() + dh) : place.moveTop(place.top() + dh);
        if (item.fitHeight || item.fitWidth) {
            const QSize natural = item.widget->sizeHint();
            if (item.fitHeight)
                place.setHeight(std::max(place.height(), natural.height()));
            if (item.fitWidth)
                place.setWidth(std::max(place.width(), natural.width()));
        }
        places.push_back(place);
    }
    // A control grown to fit its text pushes the controls beside it on its
    // right as far as it must, so that none covers its caption; at the
    // design's font nothing moves.
    constexpr int kGap = 8;
    for (std::size_t grown = 0; grown < items_.size(); ++grown) {
        const Item& item = items_[grown];
        if (!item.widget || !item.fitWidth || places[grown].width() <= item.design.width())
            continue;
        for (std::size_t beside = 0; beside < items_.size(); ++beside) {
            QRect& other = places[beside];
            const Item& neighbour = items_[beside];
            if (!neighbour.widget || neighbour.alongBottom || neighbour.design.left() <= item.design.right()
                || other.bottom() < places[grown].top() || other.top() > places[grown].bottom())
                continue;
            const int overlap = places[grown].right() + kGap - other.left();
            if (overlap > 0)
                other.moveLeft(other.left() + overlap);
        }
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        if (!item.widget)
            continue;
        if (item.alongBottom) {
            const int height = item.widget->sizeHint().height();
            item.widget->setGeometry(0, form_->height() - height, form_->width(), height);
            continue;
        }
        item.widget->setGeometry(places[i]);
    }
}
