/*
 * Gives two back buttons built on ImageButton, both handing their clicks to NavigatorHost::goBack
 * with the button itself as the place to start from. One takes its tint from the theme and follows
 * its changes. The other is fixed black and asks NavigatorHost::canGoBack at each paint and press,
 * so it keeps no copy of the route's state.
 */
#include "orvane/widgets/app_back_button.h"

#include <QMouseEvent>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/route/navigator_host.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/ov_img_utils.h"

namespace ov {

namespace {
QSizeF backIconSize() { return QSizeF(du(21), du(21)); }
QSize backBoxSize() { return QSize(du(40), du(40)); }
}  // namespace

AppBackButton::AppBackButton(QWidget *parent)
    : ImageButton(OVImgUtils::ovAppIconBackBlack, backIconSize(), backBoxSize(), std::nullopt, parent) {
    setObjectName(QStringLiteral("appBackButton"));
    OVThemeManager *manager = ControllerRegistry::shared().putIfAbsent(&OVThemeManager::shared());
    // The watcher serves later theme changes; the direct call after it gives the first tint.
    manager->watch(this, [this] { setTint(OVThemeManager::shared().tokens().color_symbol_5()); });
    setTint(OVThemeManager::shared().tokens().color_symbol_5());
    connect(this, &QAbstractButton::clicked, this, [this] { NavigatorHost::goBack(this); });
}

AppBackBlackButton::AppBackBlackButton(QWidget *parent)
    : ImageButton(OVImgUtils::ovAppIconBackBlack, backIconSize(), backBoxSize(), QColor::fromRgba(0xFF000000), parent) {
    setObjectName(QStringLiteral("appBackBlackButton"));
    connect(this, &QAbstractButton::clicked, this, [this] { NavigatorHost::goBack(this); });
}

bool AppBackBlackButton::isShown() const { return NavigatorHost::canGoBack(this); }

void AppBackBlackButton::paintEvent(QPaintEvent *event) {
    if (isShown()) ImageButton::paintEvent(event);
}

void AppBackBlackButton::mousePressEvent(QMouseEvent *event) {
    if (!isShown()) {
        // An ignored press goes on to the parent widget, so the empty box does not swallow it.
        event->ignore();
        return;
    }
    ImageButton::mousePressEvent(event);
}

}  // namespace ov

#include "moc_app_back_button.cpp"
