#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace ov {

class TvFocusAnimation;

// The TV connect toggle: a two-state sliding switch whose knob shows a power symbol and START or
// STOP, with arrows drawn in code running along the track toward where the knob goes (a pulse
// while connecting). The track is yellow only while the knob rests on the on side and the
// connection is up. It takes no focus; the home page's "home-connect" item drives it.
class TVHomeConnectButton : public QWidget {
    Q_OBJECT
public:
    enum class Arrows { right, left, connecting };

    explicit TVHomeConnectButton(QWidget *parent = nullptr);

    bool value() const { return value_; }
    void setValue(bool on);
    void setConnected(bool connected);
    void setArrows(Arrows arrows);
    Arrows arrows() const { return arrows_; }
    void setKnobText(const QString &text, int pixels);
    // 0..1: how strongly the focus ring shows.
    void setFocusLevel(double level);
    const QString &knobText() const { return knobText_; }
    // True while the track is drawn yellow.
    bool isHighlighted() const;

    QSize sizeHint() const override { return {260, 76}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void drawArrows(QPainter &painter, const QRectF &lane);

    bool value_ = false;
    bool connected_ = false;
    Arrows arrows_ = Arrows::right;
    QString knobText_;
    int knobPixels_ = 16;
    double focusLevel_ = 0;
    TvFocusAnimation *slide_;
    QTimer frames_;
    QElapsedTimer clock_;
};

}  // namespace ov
