/*
 * Builds the portal home from the controller's state and hands user actions back to it. The page
 * owns the controller and rebuilds its whole content when the controller announces a page update
 * or the theme changes, so the widgets hold no lasting state. The banners, the category slider and
 * the hot sites sit in one scrolling body, with the first-visit tips as a separate layer on top.
 * Hiding a category goes from the slider through a confirming dialog, then back to the slider and
 * on to the controller's hide list.
 */
#include "orvane/pages/over_the_wall_navigation/navigation_home_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/dialogs/ov_dialog_simple.h"
#include "orvane/generated/s.h"
#include "orvane/pages/over_the_wall_navigation/banner_carousel.h"
#include "orvane/pages/over_the_wall_navigation/category_slider.h"
#include "orvane/pages/over_the_wall_navigation/navigation_home_page_logic.h"
#include "orvane/pages/over_the_wall_navigation/navigation_store.h"
#include "orvane/pages/over_the_wall_navigation/portal_parts.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/network_image.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/widgets/page_parts.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/routes.h"
#include "orvane/widgets/plain_label.h"

namespace ov {

namespace {

const QString kCategoriesTitle = QStringLiteral("网址分类");
const QString kHotSitesTitle = QStringLiteral("热门网址");
const QString kMore = QStringLiteral("更多");
const QString kGotIt = QStringLiteral("我知道了");
const QString kNeverAgain = QStringLiteral("不再提示");
const QString kHideText = QStringLiteral("隐藏之后只能卸载重装恢复");

// A hot site: its icon over its title without blanks.
class HotSiteTile : public TapCard {
public:
    // Builds one cell of the hot sites grid. The inherited card supplies the tap signal, which
    // buildBody() connects to the site's index.
    HotSiteTile(const QJsonObject &site, QWidget *parent) : TapCard(Qt::transparent, 0, parent) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, du(4), 0, du(4));
        column->setSpacing(du(6));
        NetworkImage::Options options;
        options.spinnerSide = du(16);
        options.spinnerColour = OVThemeManager::shared().tokens().color_text_2();
        options.cornerRadius = du(10);
        auto *icon = new NetworkImage(NavigationStore::iconUrl(site.value(QStringLiteral("id"))), options, this);
        icon->setFixedSize(du(40), du(40));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto *title = new ElidedLabel(NavigationHomePageLogic::hotSiteTitle(site),
                                      OVTextStyle{OVThemeManager::shared().tokens().color_text_1(), double(sp(12)), 400, {}, {}},
                                      Qt::AlignCenter, this);
        title->setObjectName(QStringLiteral("hotSiteTitle"));
        // Lets the label shrink below its text, so that a long title is cut instead of widening
        // its grid column.
        title->setMinimumWidth(0);
        column->addWidget(title);
    }
};

// A namespace-level object, so its constructor runs during static initialisation, passing the
// route together with a function that creates a new page on each call.
const PageRegistration navigationHomeRegistration(Routes::overTheWallNavigationHome,
                                                  [] { return new NavigationHomePage; });

}  // namespace

NavigationHomePage::NavigationHomePage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("navigationHomePage"));
    logic_ = new NavigationHomePageLogic(this);
    // An entry already registered stays in place, so the registered controller need not be this
    // page's. The page therefore works through logic_ and not through the registry.
    ControllerRegistry::shared().putIfAbsent(logic_);
    logic_->onInit();
    logic_->listen(this, NavigationHomePageLogic::kPageUpdate, [this] { rebuild(); });
    // Deliberately does nothing: the carousel has already moved by itself when its index is
    // reported, and a rebuild would replace it and restart its wait.
    logic_->listen(this, NavigationHomePageLogic::kBannerUpdate, [] {});
    OVThemeManager::shared().watch(this, [this] { rebuild(); });
    // Gives the page its first content from the state as it stands after onInit(), before
    // onReady() is started.
    rebuild();
    QPointer<NavigationHomePageLogic> logic(logic_);
    // The load starts from the event loop, after the constructor has returned. Using logic_ as the
    // context drops the call if the page goes first.
    QTimer::singleShot(0, logic_, [logic] {
        if (logic) startDetached(logic->onReady(), "load the portal home");
    });
}

NavigationHomePage::~NavigationHomePage() {
    // Only this page's own entry is removed; with another page's controller registered, an
    // unconditional removal would take that one away.
    if (ControllerRegistry::shared().find<NavigationHomePageLogic>() == logic_) {
        ControllerRegistry::shared().remove<NavigationHomePageLogic>();
    }
}

// Replaces both layers from the current state. Deleting null on the first run is harmless.
// Children added to a page that is already visible stay hidden until shown, hence the explicit
// show() calls, and neither layer is in a layout, so each gets its geometry by hand here and in
// resizeEvent().
void NavigationHomePage::rebuild() {
    delete content_;
    delete tips_;
    content_ = new QWidget(this);
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(portalTitleBar(content_));
    column->addWidget(buildBody(), 1);
    content_->setGeometry(rect());
    content_->show();
    if (logic_->state().showTips) {
        tips_ = buildTips();
        tips_->setGeometry(rect());
        tips_->show();
        // Keeps the tips above the content, which covers the same area.
        tips_->raise();
    }
    update();
}

QWidget *NavigationHomePage::buildBody() {
    // Taken by non-const reference because the slider works on the state's own category list, not
    // on a copy.
    NavigationHomePageState &state = logic_->state();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(du(16), du(12), du(16), du(16));
    column->setSpacing(du(14));

    if (!state.banners.isEmpty()) {
        carousel_ = new BannerCarousel(state.banners, body);
        carousel_->setFixedHeight(du(150));
        connect(carousel_, &BannerCarousel::currentChanged, logic_, &NavigationHomePageLogic::setBannerIndex);
        connect(carousel_, &BannerCarousel::tapped, logic_, &NavigationHomePageLogic::tapBanner);
        column->addWidget(carousel_);
    }

    auto *categories = new PortalBox(body);
    categories->setObjectName(QStringLiteral("categoriesBox"));
    auto categoriesHeader = portalBoxHeader(QString(), kCategoriesTitle, kMore, categories);
    connect(categoriesHeader.more, &TapCard::tapped, logic_, &NavigationHomePageLogic::openPortal);
    categories->column()->addLayout(categoriesHeader.row);
    if (!state.category.isEmpty()) {
        slider_ = new CategorySlider(state.category, categories);
        // The hint includes the indicator's strip only when there is more than one page, so the
        // box is lower for ten categories or fewer.
        slider_->setFixedHeight(slider_->sizeHint().height());
        connect(slider_, &CategorySlider::tileTapped, logic_, &NavigationHomePageLogic::tapCategory);
        connect(slider_, &CategorySlider::hideRequested, this, &NavigationHomePage::askToHide);
        categories->column()->addWidget(slider_);
    }
    column->addWidget(categories);

    auto *hot = new PortalBox(body);
    hot->setObjectName(QStringLiteral("hotSitesBox"));
    auto hotHeader = portalBoxHeader(OVImgUtils::imgName(QStringLiteral("disconnect/nav_total.png")), kHotSitesTitle, kMore, hot);
    connect(hotHeader.more, &TapCard::tapped, logic_, &NavigationHomePageLogic::openPortal);
    hot->column()->addLayout(hotHeader.row);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(du(8));
    const int shown = std::min<int>(int(state.hotNavigation.size()), NavigationHomePageLogic::kHotSitesShown);
    for (int i = 0; i < shown; ++i) {
        auto *tile = new HotSiteTile(state.hotNavigation.at(i), hot);
        tile->setObjectName(QStringLiteral("hotSite_%1").arg(i));
        // The tap carries the index, not the site, so a change to the order of hotNavigation must
        // be followed by a rebuild for the tiles to match it.
        connect(tile, &TapCard::tapped, logic_, [this, i] { logic_->tapHotSite(i); });
        // Fills rows of five: index 7 goes to row 1, column 2.
        grid->addWidget(tile, i / 5, i % 5);
    }
    // Equal stretch for all five columns, even empty ones, so that two or three sites keep the
    // normal tile width instead of spreading over the row.
    for (int c = 0; c < 5; ++c) grid->setColumnStretch(c, 1);
    hot->column()->addLayout(grid);
    column->addWidget(hot);
    column->addStretch(1);
    return contentScrollArea(body, nullptr);
}

QWidget *NavigationHomePage::buildTips() {
    // Covers the whole page. Its own tapped signal is left unconnected, so the ways out offered
    // here are the two controls below, and they differ only in the flag given to hideFirstNav().
    auto *layer = new TapCard(QColor(0, 0, 0, 165), 0, this);
    layer->setObjectName(QStringLiteral("portalTips"));
    layer->setCursor(Qt::ArrowCursor);
    auto *column = new QVBoxLayout(layer);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(du(18));
    const bool dark = OVThemeManager::shared().isDarkMode();
    const QString picture = dark ? QStringLiteral("disconnect/nav_tips_black.png") : QStringLiteral("disconnect/nav_tips.png");
    column->addWidget(new AssetImage(OVImgUtils::imgName(picture), QSizeF(du(300), du(220)), std::nullopt, layer), 0,
                      Qt::AlignHCenter);
    auto *gotIt = new PillButton(kGotIt, layer);
    gotIt->setObjectName(QStringLiteral("tipsGotIt"));
    connect(gotIt, &TapCard::tapped, logic_, [this] { logic_->hideFirstNav(); });
    column->addWidget(gotIt, 0, Qt::AlignHCenter);
    auto *neverTap = new TapCard(Qt::transparent, 0, layer);
    neverTap->setObjectName(QStringLiteral("tipsNeverAgain"));
    auto *neverRow = new QHBoxLayout(neverTap);
    neverRow->setContentsMargins(du(8), du(4), du(8), du(4));
    auto *never = new PlainLabel(kNeverAgain, neverTap);
    styleLabel(never, 13, 400, QColor(255, 255, 255, 220));
    QFont underlined = never->font();
    underlined.setUnderline(true);
    never->setFont(underlined);
    neverRow->addWidget(never);
    connect(neverTap, &TapCard::tapped, logic_, [this] { logic_->hideFirstNav(true); });
    column->addWidget(neverTap, 0, Qt::AlignHCenter);
    return layer;
}

void NavigationHomePage::askToHide(int position) {
    const QList<QJsonObject> &categories = logic_->state().category;
    // Checked before at(), which requires a valid index.
    if (position < 0 || position >= categories.size()) return;
    const QString title = categories.at(position).value(QStringLiteral("title")).toString();
    QPointer<NavigationHomePage> self(this);
    OVDialogSimple::Options options;
    options.rightBtnTitle = S::current().confirm();
    auto *dialog = new OVDialogSimple(
        kHideText,
        [self, position, id = categories.at(position).value(QStringLiteral("id"))](bool) {
            if (!self || !self->slider_) return;
            self->slider_->removeAt(position);
            self->logic_->addToHideList(id);
        },
        QStringLiteral("隐藏<") + title + QStringLiteral(">导航栏目?"), options);
    dialog->setObjectName(QStringLiteral("hideCategoryDialog"));
    dialog->push(OVThemeManager::shared().tokens().color_bg_3());
}

void NavigationHomePage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
}

void NavigationHomePage::mouseReleaseEvent(QMouseEvent *) {
    // Receives releases that no child accepted, such as the one the slider ignores between its
    // tiles, and ends edit mode.
    if (slider_) slider_->exitEditMode();
}

void NavigationHomePage::resizeEvent(QResizeEvent *) {
    if (content_) content_->setGeometry(rect());
    if (tips_) tips_->setGeometry(rect());
}

}  // namespace ov

#include "moc_navigation_home_page.cpp"
