/*
 * Shows the start-up screen and keeps its status line and colours up to date. The constructor
 * takes OVSplashLogic from the shared registry, queues its start, builds the column of widgets and
 * then subscribes to status changes and theme changes. The theme handler recolours the labels and
 * the spinner, while the background is read from the theme tokens at each paint.
 */
#include "orvane/pages/splash/ov_splash_page.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/generated/s.h"
#include "orvane/pages/splash/ov_splash_logic.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/loading_spinner.h"
#include "orvane/widgets/ov_theme_svg.h"

namespace ov {

namespace {
const PageRegistration splashRegistration(QStringLiteral("/splash"), [] { return new OVSplashPage; });
}  // namespace

OVSplashPage::OVSplashPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splashPage"));
    // The factory hands a unique_ptr to the registry, so the page does not own the controller. It
    // keeps a QPointer, which turns null if the controller is destroyed first; the callbacks test
    // it for that reason.
    logic_ = ControllerRegistry::shared().findOrPut<OVSplashLogic>([] { return std::make_unique<OVSplashLogic>(); });
    // The start-up begins once the page is on screen.
    QTimer::singleShot(0, logic_, [logic = logic_] {
        if (logic) logic->onReady();
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(du(40), 0, du(40), 0);
    column->setSpacing(0);
    // Spare height is split 5 to 3 with the stretch below the name: 80 spare pixels put 50 above
    // the logo and 30 between the name and the spinner.
    column->addStretch(5);
    column->addWidget(new OVThemeSvg(QStringLiteral("new_splash/splash.svg"), QStringLiteral("new_splash/splash_dark.svg"),
                                     du(112), this),
                      0, Qt::AlignHCenter);
    column->addSpacing(du(18));
    name_ = new ElidedLabel(S::current().applicationName(), {std::nullopt, double(sp(24)), 700, std::nullopt, std::nullopt},
                            Qt::AlignCenter, this);
    name_->setObjectName(QStringLiteral("splashName"));
    column->addWidget(name_);
    column->addStretch(3);
    spinner_ = new LoadingSpinner(du(30), this);
    spinner_->setObjectName(QStringLiteral("splashSpinner"));
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    column->addSpacing(du(14));
    status_ = new ElidedLabel(logic_->status(), {std::nullopt, double(sp(13)), 400, std::nullopt, std::nullopt},
                              Qt::AlignCenter, this);
    status_->setObjectName(QStringLiteral("splashStatus"));
    column->addWidget(status_);
    column->addSpacing(du(64));

    // The label was built with the status of that moment; later changes arrive through this
    // listener.
    logic_->listen(this, OVSplashLogic::kStatusId, [this] {
        if (logic_) status_->setText(logic_->status());
    });
    OVThemeManager::shared().watch(this, [this] { applyTheme(); });
    // The labels were created without a colour, so it is set here. applyTheme() uses both labels
    // and the spinner and must not run before they exist.
    applyTheme();
}

void OVSplashPage::applyTheme() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    name_->setColour(tokens.color_text_1());
    status_->setColour(tokens.color_text_8());
    spinner_->setColour(tokens.color_text_3());
    update();
}

void OVSplashPage::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

}  // namespace ov

#include "moc_ov_splash_page.cpp"
