/*
 * Builds the phone layout: three stacked pages above a bar with one button for each. A tap does
 * not switch the page itself; select() passes the index to the controller, whose update() comes
 * back through the listener to showIndex(), and that sets the stack and the buttons from the
 * controller's state. The pages, the button names and the controller's indexes share one order, so
 * a change to one needs the same change in the others.
 */
#include "orvane/pages/main_tab_view/main_tab_view_page.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <chrono>

#include "orvane/app/shell_collaborators.h"
#include "orvane/configs/ov_theme_manager.h"
#include "orvane/pages/main_tab_view/main_tab_view_logic.h"
#include "orvane/route/page_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/event_bus.h"
#include "orvane/widgets/ov_assets.h"
#include "orvane/widgets/ov_img_utils.h"

namespace ov {

namespace {

// Constructed during static initialisation, and hands over a factory, so no page is built until
// the factory is called.
const PageRegistration mainTabViewRegistration(QStringLiteral("/mainTabbarView"), [] { return new MainTabViewPage; });

constexpr int kBarHeight = 56;
constexpr int kIconSide = 24;
constexpr int kDotSide = 4;
constexpr std::chrono::milliseconds kDotFade{300};

// One tab of the bar: its icon, tinted when not selected, and the dot under the selected one.
class TabButton : public QAbstractButton {
public:
    TabButton(const QString &name, QWidget *parent) : QAbstractButton(parent), name_(name) {
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
    }

    void setSelected(bool selected) {
        if (isChecked() == selected) return;
        setChecked(selected);
        dot_ = 0;
        if (selected) {
            auto *fade = new QVariantAnimation(this);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            fade->setDuration(int(kDotFade.count()));
            connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
                dot_ = value.toDouble();
                update();
            });
            // The animation frees itself when it ends; a button destroyed earlier takes it along,
            // being its parent.
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The name and the state pick the file: "home" when selected gives tab_home_selected.svg.
        const QString path = OVImgUtils::tabImg(QStringLiteral("tab_%1_%2.svg").arg(name_, isChecked() ? "selected" : "normal"));
        // Raised by 3 to leave room for the dot. In a button 56 high the icon spans 13 to 37, and
        // the dot, centred 6 below it at 43 with radius 2, spans 41 to 45.
        const QRectF icon((width() - kIconSide) / 2.0, (height() - kIconSide) / 2.0 - 3, kIconSide, kIconSide);
        std::optional<QColor> tint;
        // Only the normal icon is tinted; the selected one keeps the colours of its own file.
        if (!isChecked()) tint = tokens.color_symbol_1();
        painter.drawImage(icon, OVAssets::render(path, icon.size(), devicePixelRatioF(), tint));
        if (isChecked() && dot_ > 0) {
            QColor colour = tokens.color_text_3();
            // Replaces the alpha of the theme colour with the progress of the fade, from 0 to 1.
            colour.setAlphaF(dot_);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(QPointF(width() / 2.0, icon.bottom() + 6), kDotSide / 2.0, kDotSide / 2.0);
        }
    }

private:
    QString name_;
    double dot_ = 0;
};

// The bar's background and its top line.
class TabBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        QPainter painter(this);
        painter.fillRect(rect(), tokens.color_bg_7());
        // Drawn after the background, which would otherwise cover the line.
        painter.fillRect(QRect(0, 0, width(), 1), tokens.color_border_2());
    }
};

}  // namespace

MainTabViewPage::MainTabViewPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mainTabViewPage"));
    ShellCollaborators::shared().registerNotices();
    // Constructing this controller registers VPNManager, so it comes before the home controllers
    // and the pages that may look for it.
    logic_ = MainTabViewLogic::obtain();
    ShellCollaborators::shared().registerHomeControllers();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    body_ = new QStackedWidget(this);
    // All three pages are built up front and stay in the stack, so changing tabs keeps each page's
    // state. The order gives the indexes: 0 home, 1 nodes, 2 mine.
    for (const QString &route : {QStringLiteral("/home"), QStringLiteral("/nodesList"), QStringLiteral("/mine")}) {
        body_->addWidget(PageRegistry::shared().build(route));
    }
    column->addWidget(body_, 1);

    auto *bar = new TabBar(this);
    bar->setFixedHeight(du(kBarHeight));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString names[] = {QStringLiteral("home"), QStringLiteral("node"), QStringLiteral("mine")};
    for (int i = 0; i < 3; ++i) {
        auto *button = new TabButton(names[i], bar);
        button->setObjectName(QStringLiteral("mobileTab%1").arg(i));
        // i is captured by value, so each button keeps its own index after the loop ends.
        connect(button, &QAbstractButton::clicked, this, [this, i] { select(i); });
        row->addWidget(button);
        tabButtons_.append(button);
    }
    column->addWidget(bar);

    logic_->listen(this, QString(), [this] { showIndex(); });
    // The bar and its buttons read their colours while painting, so a repaint is enough to show a
    // new theme.
    OVThemeManager::shared().watch(this, [this] { update(); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        // Other state changes, such as going inactive, fire nothing.
        if (state == Qt::ApplicationActive) EventBus::shared().fire(kAppResumed);
    });
    // The listener reacts only to later updates, so the first state is applied here; a controller
    // that already existed may hold an index other than 0.
    showIndex();
}

QWidget *MainTabViewPage::currentTabPage() const { return body_->currentWidget(); }

void MainTabViewPage::select(int index) {
    if (!logic_) return;
    logic_->changeIndex(index);
}

void MainTabViewPage::showIndex() {
    if (!logic_) return;
    // Keeps the index within the three pages: -1 becomes 0 and 5 becomes 2.
    const int index = qBound(0, logic_->state.curIndex, 2);
    body_->setCurrentIndex(index);
    // The cast holds because the constructor appends nothing but TabButton objects. Each button is
    // set on every call, which also clears the one selected before.
    for (int i = 0; i < tabButtons_.size(); ++i) static_cast<TabButton *>(tabButtons_[i])->setSelected(i == index);
}

}  // namespace ov

#include "moc_main_tab_view_page.cpp"
