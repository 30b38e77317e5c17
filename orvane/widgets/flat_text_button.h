#pragma once

#include <QAbstractButton>
#include <QColor>

namespace ov {

// A button that is only its text, centred, in a colour and font of its own; no hover or press
// highlight.
class FlatTextButton : public QAbstractButton {
    Q_OBJECT

public:
    FlatTextButton(const QString &text, QColor colour, int pixelSize, int weight, QWidget *parent = nullptr);

    QColor colour() const { return colour_; }
    void setColour(QColor colour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor colour_;
};

}  // namespace ov
