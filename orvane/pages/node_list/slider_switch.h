#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace ov {

class NodeListLogic;

// The two-position mode switch at the top of the Mode And Locations page: "Smart Mode" on the
// left, "Global Proxy" on the right. A tap on a side or a drag of the thumb writes the mode
// index and asks the controller to switch; when the controller's confirmation is cancelled it
// moves the switch back (onSwitchResult).
class SliderSwitch : public QWidget {
    Q_OBJECT
public:
    explicit SliderSwitch(NodeListLogic &logic, QWidget *parent = nullptr);
    ~SliderSwitch() override;

    // The pill's width W: the window's width minus 70.
    double totalWidth() const;
    // The thumb's width T, also how far it travels.
    double thumbWidth() const { return (totalWidth() - 200) / 2; }
    int index() const { return index_; }
    bool isDragging() const { return dragging_; }
    // The thumb's margins while dragged or after a release.
    double leftOffset() const { return left_ * thumbWidth(); }
    double rightOffset() const { return right_ * thumbWidth(); }
    // Where the thumb is drawn now (animated), from the pill's left.
    double thumbPosition() const { return shown_ * thumbWidth(); }
    // The pill's left edge in the widget.
    double pillLeft() const;

    // Drag handling in logical units (what the mouse events call).
    void dragBy(double dx);
    void release();
    void tapSegment(int segment);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setResult(int index);
    void moveThumb();

    QPointer<NodeListLogic> logic_;
    int index_ = 0;
    // Positions in thumb widths, so they hold whatever the window's width is when they are set
    // (the page is built before it has its place in the window).
    double left_ = 0;
    double right_ = 1;
    bool dragging_ = false;
    double distance_ = 0;  // D: the current drag's horizontal movement, in pixels
    double shown_ = 0;
    QVariantAnimation animation_;
    bool pressed_ = false;
    QPointF pressAt_;
    QPointF lastAt_;
};

}  // namespace ov
