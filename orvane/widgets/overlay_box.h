#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace ov {

// The box of the toast and the loading box: black at 80 %, corner radius 10, 14 of space
// around a column of content; as wide as its widest line unless the space is narrower, where
// its texts wrap.
class OverlayBox : public QWidget {
    Q_OBJECT

public:
    explicit OverlayBox(QWidget *parent = nullptr);

    // Adds a white text line (14, weight 500), centred.
    QLabel *addText(const QString &text);
    void addWidget(QWidget *widget, Qt::Alignment alignment = Qt::AlignHCenter);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The outer margins of the two boxes: left 90 beside the tab rail, 20 over the sign-in sheet.
    static QMargins outerMargins();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *column_;
};

}  // namespace ov
