#pragma once

#include <QWidget>

class QVariantAnimation;

namespace ov {

// The loading animation: a white arc turning once a second, drawn in code.
class LoadingSpinner : public QWidget {
    Q_OBJECT

public:
    explicit LoadingSpinner(int side, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int side_;
    double angle_ = 0;
    QVariantAnimation *turn_;
};

}  // namespace ov
