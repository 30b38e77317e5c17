/*
 * Keeps a page filling the widget and lets the user drag a smaller view over it. Mouse events of
 * the floating view arrive through an event filter, which turns them into dragStart(),
 * dragUpdate() and dragEnd(). These, like placeInitially(), only work out left_ and top_;
 * moveFloating() then moves the view there, at once or in a slide, depending on snapping_.
 * Resizing the widget works the position out again from the initial values.
 */
#include "orvane/widgets/draggable_widget.h"

#include <QMouseEvent>
#include <QVariantAnimation>

#include <algorithm>

namespace ov {

std::chrono::milliseconds DraggableWidget::snapDuration{300};

DraggableWidget::DraggableWidget(QWidget *page, QWidget *floating, double floatingWidth, double floatingHeight,
                                 double initialX, double initialY, QWidget *parent)
    : QWidget(parent),
      page_(page),
      floating_(floating),
      w_(floatingWidth),
      h_(floatingHeight),
      initialX_(initialX),
      initialY_(initialY) {
    page_->setParent(this);
    floating_->setParent(this);
    floating_->resize(qRound(w_), qRound(h_));
    // The filter sees a left press before the floating view does and consumes it, so the view
    // itself gets no left clicks.
    floating_->installEventFilter(this);
    floating_->raise();
}

void DraggableWidget::setInitialPosition(double x, double y) {
    if (x == initialX_ && y == initialY_) return;
    initialX_ = x;
    initialY_ = y;
    placeInitially();
}

bool DraggableWidget::eventFilter(QObject *watched, QEvent *event) {
    if (watched != floating_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton) break;
        // Global coordinates, because the view moves under the pointer and local ones would shift
        // with it.
        dragStart(mouse->globalPosition());
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!dragging_) break;
        dragUpdate(mouse->globalPosition());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!dragging_ || mouse->button() != Qt::LeftButton) break;
        dragEnd();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void DraggableWidget::resizeEvent(QResizeEvent *) {
    page_->setGeometry(rect());
    placeInitially();
}

void DraggableWidget::showEvent(QShowEvent *) {
    if (!placed_) placeInitially();
}

void DraggableWidget::placeInitially() {
    const double W = width(), H = height();
    // A negative value counts from the far edge: with W 400, w_ 60 and initialX_ -16, left_ is 400
    // - 60 - 16 = 324.
    left_ = initialX_ >= 0 ? initialX_ : W - w_ + initialX_;
    top_ = initialY_ >= 0 ? initialY_ : H - h_ + initialY_;
    // Only a position past the far edge is pulled back; one that overlaps it stays.
    if (left_ < 0) {
        left_ = 0;
    } else if (left_ > W) {
        left_ = W - w_;
    }
    if (top_ < 0) {
        top_ = 0;
    } else if (top_ > H) {
        top_ = H - h_;
    }
    placed_ = true;
    moveFloating();
}

void DraggableWidget::dragStart(QPointF pointer) {
    dragging_ = true;
    snapping_ = false;
    // Otherwise the running slide would go on moving the view against the pointer.
    if (slide_) slide_->stop();
    dragPosition_ = QPointF(left_, top_);
    lastPointer_ = pointer;
    moveFloating();
}

void DraggableWidget::dragUpdate(QPointF pointer) {
    // The drag position is not limited: after the pointer has gone past an edge, the view
    // moves again only once the pointer has come back as far.
    dragPosition_ += pointer - lastPointer_;
    // The inner max keeps the upper bound at 0 when the page is narrower than the view; std::clamp
    // needs low <= high.
    left_ = std::clamp(dragPosition_.x(), 0.0, std::max(0.0, width() - w_));
    top_ = std::clamp(dragPosition_.y(), 0.0, std::max(0.0, height() - h_));
    lastPointer_ = pointer;
    moveFloating();
}

void DraggableWidget::dragEnd() {
    dragging_ = false;
    const double W = width();
    // Exact comparison works here because dragUpdate() clamps to these same two values.
    if (left_ == 0 || left_ == W - w_) return;
    snapping_ = true;
    // The view's centre decides: with W 400 and w_ 60, left_ 170 puts it at 200 and the view goes
    // to 340; left_ 169 goes to 0.
    left_ = left_ + w_ / 2 >= W / 2 ? W - w_ : 0;
    moveFloating();
}

void DraggableWidget::moveFloating() {
    const QPoint target(qRound(left_), qRound(top_));
    if (slide_) slide_->stop();
    if (!snapping_ || floating_->pos() == target) {
        floating_->move(target);
        return;
    }
    auto *slide = new QVariantAnimation(this);
    slide_ = slide;
    slide->setStartValue(QPointF(floating_->pos()));
    slide->setEndValue(QPointF(target));
    slide->setDuration(int(snapDuration.count()));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { floating_->move(value.toPointF().toPoint()); });
    // The animation deletes itself when it ends or is stopped; slide_ is a QPointer, so it then
    // turns null instead of dangling.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace ov

#include "moc_draggable_widget.cpp"
