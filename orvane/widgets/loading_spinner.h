#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace ov {

// The loading animation: a white arc turning once a second, drawn in code.
class LoadingSpinner : public QWidget {
    Q_OBJECT

public:
    explicit LoadingSpinner(int side, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {side_, side_}; }
    // The arc's colour; white unless set.
    void setColour(QColor colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int side_;
    double angle_ = 0;
    QColor colour_ = Qt::white;
    QVariantAnimation *turn_;
};

}  // namespace ov
