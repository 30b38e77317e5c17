/*
 * Paints a pill-shaped button whose look and behaviour both hang on whether a tap action was
 * given. The constructor fixes height, enabled state, cursor and font from the options once;
 * painting works out the label style and background colours afresh each time. Clicks are passed on
 * to the stored action.
 */
#include "orvane/widgets/liner_gradient_button.h"

#include <QPainter>
#include <QPainterPath>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/ov_col_utils.h"

namespace ov {

LinerGradientButton::LinerGradientButton(const QString &label, Options options, QWidget *parent)
    : QAbstractButton(parent), options_(std::move(options)), height_(du(options_.height.value_or(49))) {
    setText(label);
    setObjectName(QStringLiteral("linerGradientButton"));
    setFixedHeight(height_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setEnabled(bool(options_.onTap));
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Set on the widget as well, so that sizeHint and the eliding measure the same font that is
    // painted.
    setFont(labelStyle().font(font()));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (options_.onTap) options_.onTap();
    });
}

OVTextStyle LinerGradientButton::labelStyle() const {
    const QColor accent = OVThemeManager::shared().tokens().color_text_on_accent();
    OVTextStyle style{accent, double(sp(16)), 600, std::nullopt, std::nullopt};
    if (options_.textStyle) style = style.merged(*options_.textStyle);
    // After the merge, so a colour in the given text style cannot show on a button without an
    // action.
    if (!options_.onTap) style.color = accent;
    return style;
}

QList<QColor> LinerGradientButton::backgroundColours() const {
    if (!options_.onTap) return {OVColUtils::ovxFFB7B4BE, OVColUtils::ovxFFB7B4BE};
    if (options_.colours && !options_.colours->isEmpty()) return *options_.colours;
    return {OVColUtils::ovxFFFFBD1A, OVColUtils::ovxFFFFE71A};
}

QSize LinerGradientButton::sizeHint() const {
    // One height of room at each side: an 80-wide label at height 49 asks for 178.
    return {fontMetrics().horizontalAdvance(text()) + 2 * height_, height_};
}

void LinerGradientButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The corner radius is the height; a shape that wide is a pill.
    const double radius = std::min<double>(height_, height() / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(shape);

    const QList<QColor> colours = backgroundColours();
    QLinearGradient gradient(0, 0, width(), 0);
    for (int i = 0; i < colours.size(); ++i) {
        // Three colours land at 0, 0.5 and 1; a single one is placed at 0 directly, as the
        // division would be 0 by 0.
        gradient.setColorAt(colours.size() == 1 ? 0.0 : double(i) / (colours.size() - 1), colours[i]);
    }
    if (colours.size() == 1) gradient.setColorAt(1.0, colours.first());
    painter.fillRect(rect(), gradient);

    const OVTextStyle style = labelStyle();
    painter.setPen(style.color.value_or(Qt::black));
    painter.setFont(font());
    // At 200 by 48 the radius is 24, leaving 176 for the label; the floor of 0 covers a widget
    // narrower than its radius.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, width() - int(radius)));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
}

}  // namespace ov

#include "moc_liner_gradient_button.cpp"
