#pragma once

#include <QColor>
#include <QWidget>

#include "orvane/widgets/ov_text_style.h"

namespace ov {

// One line of text cut with an ellipsis when it does not fit.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    ElidedLabel(const QString &text, const OVTextStyle &style, Qt::Alignment alignment = Qt::AlignCenter,
                QWidget *parent = nullptr);

    const QString &text() const { return text_; }
    void setText(const QString &text);
    // The colour of the style; others are kept.
    void setColour(QColor colour);
    QColor colour() const { return colour_; }
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QColor colour_;
    Qt::Alignment alignment_;
};

}  // namespace ov
