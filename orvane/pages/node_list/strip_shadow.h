#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace ov {

// The soft shadow a widget casts on what lies below it, kept under its lower edge: a picture
// made once per size and colour, so the list scrolling beneath never has it blurred again.
// Taps go through it.
class StripShadow : public QWidget {
    Q_OBJECT
public:
    // Follows `caster`'s lower edge; both have the same parent.
    StripShadow(QWidget *caster, int depth);

    void setColor(const QColor &color);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QWidget *caster_;
    int depth_;
    QColor color_;
    QPixmap picture_;
};

}  // namespace ov
