// The status bar: one text, replaced whole by each write. The text sits in a
// permanent label, so a status tip shown by the toolkit cannot wipe it.
#pragma once

#include <QLabel>
#include <QStatusBar>

class StatusLine : public QStatusBar {
    Q_OBJECT
    Q_PROPERTY(QString simpleText READ simpleText WRITE setSimpleText)

public:
    explicit StatusLine(QWidget* parent = nullptr)
        : QStatusBar(parent)
        , label_(new QLabel(this))
    {
        label_->setObjectName("StatusBar1Text");
        addPermanentWidget(label_, 1);
        setSizeGripEnabled(true);
    }

    QString simpleText() const { return label_->text(); }
    void setSimpleText(const QString& text) { label_->setText(text); }

private:
    QLabel* label_;
};
