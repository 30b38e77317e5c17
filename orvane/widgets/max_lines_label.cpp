/*
 * Wraps a text to a width and cuts it after a set number of lines. lines() does all the wrapping;
 * heightForWidth() counts its result and paintEvent() draws it, so height and drawing agree for
 * the same width. Nothing is kept between calls, so a new text or font needs no cache cleared.
 */
#include "orvane/widgets/max_lines_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace ov {

// At least one line is kept, because lines() compares with maxLines_ - 1 and would never cut at
// -1.
MaxLinesLabel::MaxLinesLabel(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent), text_(text), maxLines_(qMax(1, maxLines)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MaxLinesLabel::setText(const QString &text) {
    text_ = text;
    // The size hints depend on the text, so the parent layout has to ask for them again.
    updateGeometry();
    update();
}

void MaxLinesLabel::setColour(const QColor &colour) {
    colour_ = colour;
    update();
}

QStringList MaxLinesLabel::lines(int width) const {
    QStringList result;
    if (width <= 0 || text_.isEmpty()) return result;
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where this line ends, so it must be set before textLength() is read or
        // the next line is created.
        line.setLineWidth(width);
        // With maxLines_ at 2, the first line is added as wrapped; at the second, result.size() is
        // 1 and everything from its start on is elided into it.
        if (result.size() == maxLines_ - 1) {
            // The last allowed line takes the rest of the text, cut to fit.
            const QString rest = text_.mid(line.textStart()).simplified();
            result << fontMetrics().elidedText(rest, Qt::ElideRight, width);
            break;
        }
        result << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return result;
}

int MaxLinesLabel::heightForWidth(int width) const {
    // An empty text still takes the height of one line.
    return qMax(1, int(lines(width).size())) * fontMetrics().lineSpacing();
}

// Asks for the whole text on one line: an advance of 80.2 gives a width of 82.
QSize MaxLinesLabel::sizeHint() const {
    // Lines are laid out in fractional widths: a whole-pixel advance can fall short by a pixel
    // and push the last word onto a second line.
    return {qCeil(QFontMetricsF(font()).horizontalAdvance(text_)) + 1, fontMetrics().lineSpacing()};
}

// A minimum width of 0 lets a layout make the label narrower than its text, which then wraps.
QSize MaxLinesLabel::minimumSizeHint() const { return {0, fontMetrics().lineSpacing()}; }

void MaxLinesLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(colour_.isValid() ? colour_ : palette().color(QPalette::WindowText));
    int y = 0;
    for (const QString &line : lines(width())) {
        painter.drawText(QRect(0, y, width(), fontMetrics().lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fontMetrics().lineSpacing();
    }
}

}  // namespace ov

#include "moc_max_lines_label.cpp"
