#pragma once

#include <QPainter>
#include <QWidget>

namespace ov::test {

// A widget that fills itself with one colour and counts how often it is drawn.
class PaintedBlock : public QWidget {
public:
    explicit PaintedBlock(QWidget *parent = nullptr, QColor fill = Qt::black) : QWidget(parent), fill_(fill) {}
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        ++paints;
        QPainter(this).fillRect(rect(), fill_);
    }

private:
    QColor fill_;
};

}  // namespace ov::test
