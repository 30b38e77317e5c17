#include "orvane/app/my_app.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/route/navigator.h"
#include "orvane/route/overlay_host.h"
#include "orvane/route/routes.h"
#include "orvane/route/tv_routes.h"
#include "orvane/route/shell_state.h"
#include "orvane/utils/design_units.h"

namespace ov {

namespace {
constexpr QRgb kTextCursor = 0xFFFFAA00;
constexpr int kBodyTextSize = 14;
}  // namespace

MyApp::MyApp(const Locale &startLocale, QWidget *parent, Layout layout)
    : QWidget(parent), startLocale_(startLocale), layout_(layout) {
    setObjectName(QStringLiteral("myApp"));
    // The window is fixed at the design size; a real size arrives with the first resize.
    DesignUnits::setScreenSize(DesignUnits::kDesignSize);
    applyTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    navigator_ = layout == Layout::tv ? TvRoutes::makeRootNavigator(this) : Routes::makeRootNavigator(this);
    column->addWidget(navigator_);
    OverlayHost::install(this);
    ShellState::setCurrentRouteProbe([] {
        const Navigator *root = Navigator::withId(Routes::kRootNavigatorId);
        return root ? root->currentRoute() : QString();
    });
    OVThemeManager::shared().watch(this, [this] { applyTheme(); });
}

MyApp::~MyApp() { ShellState::setCurrentRouteProbe({}); }

QString MyApp::getInitialRoute() { return Routes::splash; }

void MyApp::resizeEvent(QResizeEvent *event) {
    if (layout_ == Layout::tv && !event->size().isEmpty()) {
        // The TV pages count in pixels of their own design; what they share with the desktop
        // (toasts, the loading box, the sign-in sheet) scales evenly to fit the height.
        const double scale = event->size().height() / DesignUnits::kDesignSize.height();
        DesignUnits::setScreenSize(DesignUnits::kDesignSize * scale);
    } else if (!event->size().isEmpty()) {
        DesignUnits::setScreenSize(QSizeF(event->size()));
    }
    QWidget::resizeEvent(event);
}

void MyApp::applyTheme() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, tokens.color_bg_2());
    palette.setColor(QPalette::WindowText, tokens.color_text_1());
    palette.setColor(QPalette::Base, tokens.color_bg_1());
    palette.setColor(QPalette::Text, tokens.color_text_1());
    palette.setColor(QPalette::ButtonText, tokens.color_text_1());
    palette.setColor(QPalette::PlaceholderText, tokens.color_text_2());
    palette.setColor(QPalette::Highlight, QColor::fromRgba(kTextCursor));
    setPalette(palette);
    setAutoFillBackground(true);
    // Pixel sizes: the desktop's text scaling does not change the layout.
    QFont body = font();
    body.setPixelSize(sp(kBodyTextSize));
    setFont(body);
}

}  // namespace ov

#include "moc_my_app.cpp"
