// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "anchorlayout.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace {

// The room a control needs to show all of its text at its font.
QSize naturalSize(const QWidget& control)
{
    const QSize hint = control.sizeHint();
    // A style may give buttons a width of its liking (Fusion at least 80);
    // what counts is that the caption fits between the button's margins.
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        const QStyle& style = *button->style();
        const int margins = 2
                            * (style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
                               + style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
        return {button->fontMetrics().horizontalAdvance(button->text()) + margins, hint.height()};
    }
    return hint;
}

bool overlapsAcross(const QRect& a, const QRect& b)
{
    return a.left() <= b.right() && b.left() <= a.right();
}

bool overlapsAlong(const QRect& a, const QRect& b)
{
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

}  // namespace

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
        item.fitWidth = item.fitHeight
                        && (qobject_cast<QCheckBox*>(child) != nullptr || qobject_cast<QPushButton*>(child) != nullptr);
        item.wrapBelow = child->property("wrapBelow").toString();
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
    std::vector<QRect> designs;
    designs.reserve(items_.size());
    for (const Item& item : items_)
        designs.push_back(item.design);
    std::vector<QRect> places = layOut(designs);
    // A control that would stick out past the right edge goes below the
    // control it names, on a row of its own that pushes the rows under it
    // down: its caption is never cut off.
    bool wrapped = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        if (!item.widget || item.wrapBelow.isEmpty() || places[i].right() < form_->width())
            continue;
        for (std::size_t below = 0; below < items_.size(); ++below) {
            if (!items_[below].widget || items_[below].widget->objectName() != item.wrapBelow)
                continue;
            const QRect& under = items_[below].design;
            designs[i] = QRect(under.left(), under.bottom() + 1, item.design.width(), item.design.height());
            wrapped = true;
        }
    }
    if (wrapped)
        places = layOut(designs);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].widget)
            items_[i].widget->setGeometry(places[i]);
}

std::vector<QRect> AnchorLayout::layOut(const std::vector<QRect>& designs) const
{
    const int dw = form_->width() - design_.width();
    const int dh = form_->height() - design_.height();
    constexpr int kGap = 8;
    // Between rows pushed apart, half a line of text.
    const int rowGap = std::max(6, form_->fontMetrics().height() / 2);

    // Top to bottom, so that a control pushed down pushes those below it in
    // turn.
    std::vector<std::size_t> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&designs](std::size_t a, std::size_t b) { return designs[a].top() < designs[b].top(); });

    // The control along the bottom first: the others stop short of it.
    int bottomLimit = form_->height();
    std::vector<QRect> places(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        if (!item.widget || !item.alongBottom)
            continue;
        QWidget& control = *item.widget;
        const int height = control.hasHeightForWidth() ? control.heightForWidth(form_->width())
                                                       : control.sizeHint().height();
        places[i] = QRect(0, form_->height() - height, form_->width(), height);
        bottomLimit = std::min(bottomLimit, places[i].top() - rowGap + 1);
    }

    for (std::size_t at = 0; at < order.size(); ++at) {
        const std::size_t i = order[at];
        const Item& item = items_[i];
        if (!item.widget || item.alongBottom)
            continue;
        QRect place = designs[i];
        // An edge anchored on both sides stretches; anchored only on the
        // far side, the control moves.
        if (item.right)
            item.left ? place.setWidth(place.width() + dw) : place.moveLeft(place.left() + dw);
        if (item.bottom)
            item.top ? place.setHeight(place.height() + dh) : place.moveTop(place.top() + dh);
        if (item.fitHeight || item.fitWidth) {
            const QSize natural = naturalSize(*item.widget);
            if (item.fitHeight)
                place.setHeight(std::max(place.height(), natural.height()));
            if (item.fitWidth)
                place.setWidth(std::max(place.width(), natural.width()));
        }
        // Pushed below any control above it that grew into it; anchored to
        // the bottom, it keeps its bottom edge and gives up height.
        for (std::size_t before = 0; before < at; ++before) {
            const std::size_t above = order[before];
            const Item& other = items_[above];
            if (!other.widget || other.alongBottom || designs[above].bottom() >= designs[i].top()
                || !overlapsAcross(places[above], place))
                continue;
            const int overlap = places[above].bottom() + rowGap - place.top() + 1;
            if (overlap <= 0)
                continue;
            if (item.bottom && item.top)
                place.setTop(place.top() + overlap);
            else
                place.moveTop(place.top() + overlap);
        }
        if (item.bottom && place.bottom() >= bottomLimit) {
            if (item.top)
                place.setBottom(bottomLimit - 1);
            else
                place.moveBottom(bottomLimit - 1);
        }
        if (place.height() < 0)
            place.setHeight(0);
        places[i] = place;
    }

    // A control grown to fit its text pushes the controls beside it on its
    // right as far as it must, so that none covers its caption.
    for (const std::size_t grown : order) {
        const Item& item = items_[grown];
        if (!item.widget || !item.fitWidth || places[grown].width() <= designs[grown].width())
            continue;
        for (const std::size_t beside : order) {
            QRect& other = places[beside];
            const Item& neighbour = items_[beside];
            if (!neighbour.widget || neighbour.alongBottom || designs[beside].left() <= designs[grown].right()
                || !overlapsAlong(other, places[grown]))
                continue;
            const int overlap = places[grown].right() + kGap - other.left();
            if (overlap > 0)
                other.moveLeft(other.left() + overlap);
        }
    }
    return places;
}
