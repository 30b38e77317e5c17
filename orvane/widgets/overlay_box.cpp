/*
 * Stacks texts and widgets in a padded column over a rounded, translucent black shape. sizeHint()
 * measures each text as a single line, for when there is room; heightForWidth() asks the layout
 * how tall the column gets once texts wrap at a given width.
 */
#include "orvane/widgets/overlay_box.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "orvane/route/shell_state.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/ov_col_utils.h"
#include "orvane/widgets/ov_text_style.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

OverlayBox::OverlayBox(QWidget *parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    const int padding = du(14);
    column_->setContentsMargins(padding, padding, padding, padding);
    column_->setSpacing(0);
    // The layout puts no size limits on the box, so whoever places it can make it narrower than
    // its content.
    column_->setSizeConstraint(QLayout::SetNoConstraint);
}

QLabel *OverlayBox::addText(const QString &text) {
    auto *label = new PlainLabel(text, this);
    label->setObjectName(QStringLiteral("overlayText"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The fields go by position: colour, size, weight, family, line height. Colour is left out
    // because the palette below sets it.
    label->setFont(OVTextStyle{{}, double(sp(14)), 500, {}, {}}.font(label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    column_->addWidget(label);
    return label;
}

void OverlayBox::addWidget(QWidget *widget, Qt::Alignment alignment) { column_->addWidget(widget, 0, alignment); }

QSize OverlayBox::sizeHint() const {
    // Texts on one line each when there is room.
    int width = 0;
    // Heights add up and the width is the largest; the column's spacing is 0, so no gaps need
    // counting.
    int height = 0;
    for (int i = 0; i < column_->count(); ++i) {
        QWidget *item = column_->itemAt(i)->widget();
        // Spacers and nested layouts have no widget and are left out of the measure.
        if (!item) continue;
        if (auto *label = qobject_cast<QLabel *>(item)) {
            const QFontMetrics metrics(label->font());
            // The spare pixel keeps a text given exactly its own width from wrapping.
            width = std::max(width, metrics.horizontalAdvance(label->text()) + 1);
            height += metrics.height();
        } else {
            width = std::max(width, item->sizeHint().width());
            height += item->sizeHint().height();
        }
    }
    const QMargins padding = column_->contentsMargins();
    return {width + padding.left() + padding.right(), height + padding.top() + padding.bottom()};
}

int OverlayBox::heightForWidth(int width) const {
    const int height = column_->totalHeightForWidth(width);
    // The layout answers -1 when none of its items has a height that depends on width, as with a
    // spinner alone.
    return height >= 0 ? height : sizeHint().height();
}

QMargins OverlayBox::outerMargins() {
    return QMargins(ShellState::isSignInSheetShown() ? du(20) : du(90), 0, du(20), 0);
}

void OverlayBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), du(10), du(10));
    painter.fillPath(shape, OVColUtils::hexCol(0xff000000, 0.8));
}

}  // namespace ov

#include "moc_overlay_box.cpp"
