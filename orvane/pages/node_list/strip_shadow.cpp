#include "orvane/pages/node_list/strip_shadow.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace ov {

StripShadow::StripShadow(QWidget *caster, int depth) : QWidget(caster->parentWidget()), caster_(caster), depth_(depth) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    caster_->installEventFilter(this);
    follow();
}

void StripShadow::setColor(const QColor &color) {
    if (color == color_) return;
    color_ = color;
    picture_ = QPixmap();
    update();
}

bool StripShadow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == caster_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) follow();
    return QWidget::eventFilter(watched, event);
}

void StripShadow::follow() {
    const QRect edge = caster_->geometry();
    setGeometry(edge.left(), edge.bottom() + 1, edge.width(), depth_);
    raise();
}

void StripShadow::paintEvent(QPaintEvent *) {
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || picture_.size() != size() * ratio || picture_.devicePixelRatio() != ratio) {
        picture_ = QPixmap(size() * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter painter(&picture_);
        QLinearGradient fade(0, 0, 0, height());
        QColor shade = color_;
        fade.setColorAt(0, shade);
        shade.setAlphaF(color_.alphaF() * 0.35);
        fade.setColorAt(0.4, shade);
        shade.setAlphaF(0);
        fade.setColorAt(1, shade);
        painter.fillRect(rect(), fade);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

}  // namespace ov
