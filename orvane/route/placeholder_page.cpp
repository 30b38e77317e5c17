/*
 * Lays out a plain page with a back arrow at the top and a faded mark in the middle, and paints
 * its background from the current theme.
 */
#include "orvane/route/placeholder_page.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/route/navigator_host.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/app_back_button.h"
#include "orvane/widgets/ov_theme_svg.h"

namespace ov {

PlaceholderPage::PlaceholderPage(const QString &routeName, QWidget *parent)
    : QWidget(parent), routeName_(routeName) {
    setObjectName(QStringLiteral("placeholderPage"));
    setProperty("routeName", routeName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(du(12), du(12), du(12), du(12));
    back_ = new AppBackButton(this);
    column->addWidget(back_, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);
    mark_ = new OVThemeSvg(QStringLiteral("new_splash/splash.svg"), QStringLiteral("new_splash/splash_dark.svg"),
                           du(96), this);
    auto *faded = new QGraphicsOpacityEffect(mark_);
    faded->setOpacity(0.18);
    mark_->setGraphicsEffect(faded);
    column->addWidget(mark_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Balances the arrow's height at the top, so the mark sits in the middle of the page while the
    // arrow is shown.
    column->addSpacing(back_->sizeHint().height());
    // paintEvent() reads the colour anew each time, so a repaint is enough after a theme change.
    OVThemeManager::shared().watch(this, [this] { update(); });
}

void PlaceholderPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Asked at each showing, since the answer depends on the navigator the page sits in, which the
    // constructor does not know.
    back_->setVisible(NavigatorHost::canGoBack(this));
}

void PlaceholderPage::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

}  // namespace ov

#include "moc_placeholder_page.cpp"
