#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace ov {

// The loading animation: a white arc turning once a second, drawn in code. It turns only while
// shown: a hidden spinner (a page behind another, a closed window) costs no frames.
class LoadingSpinner : public QWidget {
    Q_OBJECT

public:
    explicit LoadingSpinner(int side, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {side_, side_}; }
    // The arc's colour; white unless set.
    void setColour(QColor colour);
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int side_;
    double angle_ = 0;
    QColor colour_ = Qt::white;
    QVariantAnimation *turn_;
};

}  // namespace ov
