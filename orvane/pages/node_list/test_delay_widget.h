#pragma once

#include <QRectF>

class QPainter;

namespace ov {

class AssetPixmaps;

// The latency button of a country row or the favourites header, drawn by the row that holds it
// (the list draws its rows; it makes no widget per row). Idle it shows the test icon; while its
// group's test runs, a turning arc. Rows add it only while connected.
class TestDelayWidget {
public:
    static constexpr double kSize = 22;  // design units

    TestDelayWidget(const QRectF &box, bool testing) : box_(box), testing_(testing) {}

    const QRectF &box() const { return box_; }
    bool isTesting() const { return testing_; }
    // A tap inside counts as a press of the button (the box with a margin for the finger).
    bool contains(const QPointF &point) const;
    // `turn` is the animation's phase, 0 to 1.
    void paint(QPainter &painter, AssetPixmaps &pixmaps, double turn, bool dark) const;

private:
    QRectF box_;
    bool testing_;
};

}  // namespace ov
