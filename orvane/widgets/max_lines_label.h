#pragma once

#include <QColor>
#include <QWidget>

namespace ov {

// Text wrapped to the widget's width on at most `maxLines` lines, the last one cut with an
// ellipsis when the text goes on.
class MaxLinesLabel : public QWidget {
    Q_OBJECT

public:
    MaxLinesLabel(const QString &text, int maxLines, QWidget *parent = nullptr);

    const QString &text() const { return text_; }
    void setText(const QString &text);
    void setColour(const QColor &colour);
    // The lines as drawn at `width`.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    int maxLines_;
    QColor colour_;
};

}  // namespace ov
