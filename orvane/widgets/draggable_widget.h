#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <chrono>

class QVariantAnimation;

namespace ov {

// A page with a small view floating over it that the user can drag anywhere on the page; when
// let go away from both sides it slides (300 ms) to the nearer side. The initial position may
// count from the right or bottom edge (a negative value).
class DraggableWidget : public QWidget {
    Q_OBJECT

public:
    DraggableWidget(QWidget *page, QWidget *floating, double floatingWidth, double floatingHeight, double initialX,
                    double initialY, QWidget *parent = nullptr);

    // Re-places the view (animated while the last release is still snapping).
    void setInitialPosition(double x, double y);

    // Where the view is, or is sliding to.
    QPointF position() const { return {left_, top_}; }
    bool isSnapping() const { return snapping_; }
    QWidget *floating() const { return floating_; }
    QWidget *page() const { return page_; }

    // How long the slide to a side takes.
    static std::chrono::milliseconds snapDuration;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeInitially();
    void dragStart(QPointF pointer);
    void dragUpdate(QPointF pointer);
    void dragEnd();
    void moveFloating();

    QWidget *page_;
    QWidget *floating_;
    double w_, h_;
    double initialX_, initialY_;
    double left_ = 0, top_ = 0;
    QPointF dragPosition_;
    QPointF lastPointer_;
    bool dragging_ = false;
    bool snapping_ = false;
    bool placed_ = false;
    QPointer<QVariantAnimation> slide_;
};

}  // namespace ov
