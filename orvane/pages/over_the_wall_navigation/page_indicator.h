#pragma once

#include <QColor>
#include <QWidget>

namespace ov {

// A track with one slot per page and a segment at a page position that may be a fraction, so
// it slides while a pager moves.
class PageIndicator : public QWidget {
    Q_OBJECT

public:
    PageIndicator(int count, QColor track, QColor segment, QWidget *parent = nullptr);

    int count() const { return count_; }
    double position() const { return position_; }
    void setPosition(double position);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int count_;
    double position_ = 0;
    QColor track_;
    QColor segment_;
};

}  // namespace ov
