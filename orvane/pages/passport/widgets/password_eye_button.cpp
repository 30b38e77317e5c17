/*
 * Paints one of two eye icons centred in a fixed square. It does not touch the input: the owner
 * must change the echo mode and call setObscured() together.
 */
#include "orvane/pages/passport/widgets/password_eye_button.h"

#include <QPainter>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/ov_assets.h"

namespace ov {

PasswordEyeButton::PasswordEyeButton(const OVDesignToken *fixedTokens, QWidget *parent)
    : QAbstractButton(parent), fixedTokens_(fixedTokens) {
    setObjectName(QStringLiteral("passwordEye"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(du(28), du(28));
}

void PasswordEyeButton::setObscured(bool obscured) {
    asset_ = obscured ? kEyeOpen : kEyeClose;
    update();
}

void PasswordEyeButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QSizeF side(du(18), du(18));
    const OVDesignToken &tokens = fixedTokens_ ? *fixedTokens_ : OVThemeManager::shared().tokens();
    // Rendered at each paint, so the current pixel ratio and token colour are used.
    const QImage image = OVAssets::render(asset_, side, devicePixelRatioF(), tokens.color_symbol_1());
    // At one pixel per unit, (28 - 18) / 2 leaves 5 on each side.
    painter.drawImage(QPointF((width() - side.width()) / 2, (height() - side.height()) / 2), image);
}

}  // namespace ov

#include "moc_password_eye_button.cpp"
