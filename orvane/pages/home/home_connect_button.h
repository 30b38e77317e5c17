#pragma once

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <chrono>
#include <functional>

class QVariantAnimation;

namespace ov {

// The connect toggle of the home page: a thumb with an arrow and START or STOP that slides along
// a track, with three arrows on the free part pointing the way it would move. A tap or a drag
// to the other side asks the action for the new position; the thumb then stands where the owner
// puts it through setOn, so a move refused or undone at once goes back. The track turns to the
// yellow gradient only while the thumb stands fully on and the connection is up.
class HomeConnectButton : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSlide{220};

    // `action` is asked for a move; its answer comes through setOn.
    explicit HomeConnectButton(std::function<void(bool on)> action, QWidget *parent = nullptr);

    bool isOn() const { return on_; }
    // Moves the thumb to `on` (sliding when shown); ignored while the user drags it.
    void setOn(bool on);
    void setConnected(bool connected);
    // Smaller label and no side gaps in the thumb, for languages with long words.
    void setLongLanguage(bool longLanguage);
    // 0 at off, 1 at on.
    double thumbPosition() const { return position_; }
    bool showsGradient() const { return connected_ && position_ >= 1.0; }
    // Where the thumb is drawn.
    QRect thumbRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void slideTo(double position);
    double travel() const;
    const QImage &picture(const QString &assetPath, QSize size);

    std::function<void(bool)> action_;
    bool on_ = false;
    bool connected_ = false;
    bool longLanguage_ = false;
    double position_ = 0.0;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
    double pressPosition_ = 0.0;
    QVariantAnimation *slide_;
    QHash<QString, QImage> pictures_;  // rendered once per size, never while painting anew
};

}  // namespace ov
