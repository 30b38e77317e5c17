#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;

namespace ov {

// The round tick of the selection lists: a filled disc with a check when ticked, an empty ring
// otherwise, in the theme's two symbol colours.
void paintTickMark(QPainter &painter, const QRectF &box, bool ticked);

// The tick as a widget of its own (select-all, tick boxes in rows).
class TickMark : public QWidget {
public:
    TickMark(bool ticked, int side, QWidget *parent = nullptr);
    bool isTicked() const { return ticked_; }
    void setTicked(bool ticked);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool ticked_;
};

}  // namespace ov
