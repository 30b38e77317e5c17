/*
 * Lays out the portal page from its controller's state and registers it for its route. Taps on the
 * rail or the ranking go to the controller and do not touch the pager; the page listens for
 * kPageUpdate, and rebuild() then remakes the rail, remakes the ranking if its row count differs,
 * and shows the page for currentIndex. showPage() makes a category's controller and page on the
 * first visit. Pages are cached by tab position, with the ranking at 0, while category controllers
 * are cached by category id.
 */
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "orvane/configs/ov_theme_manager.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_child_content.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_child_controller.h"
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_controller.h"
#include "orvane/pages/over_the_wall_navigation/portal_parts.h"
#include "orvane/utils/controller_registry.h"
#include "orvane/utils/design_units.h"
#include "orvane/utils/detached.h"
#include "orvane/widgets/asset_image.h"
#include "orvane/widgets/elided_label.h"
#include "orvane/widgets/ov_img_utils.h"
#include "orvane/route/page_registry.h"
#include "orvane/route/route_parameters.h"
#include "orvane/route/routes.h"

namespace ov {

namespace {

// In design units. The rail, its scroll area and the strip drawn by paintEvent() share this width,
// which keeps their edges in line.
constexpr int kRailWidth = 108;

QColor railColour() {
    const OVDesignToken &tokens = OVThemeManager::shared().tokens();
    return OVThemeManager::shared().isDarkMode() ? tokens.color_bg_7() : tokens.color_bg_1();
}

// One tab of the rail; the selected one takes the page area's colour and an orange bar.
class RailRow : public TapCard {
public:
    // The selection is fixed at construction, background and text style included, so a change of
    // tab needs new rows; rebuild() provides them by remaking the whole rail.
    RailRow(const QString &title, bool ranking, bool selected, QWidget *parent)
        : TapCard(selected ? OVThemeManager::shared().tokens().color_bg_2() : railColour(), 0, parent), selected_(selected) {
        const OVDesignToken &tokens = OVThemeManager::shared().tokens();
        setFixedHeight(du(50));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(du(14), 0, du(8), 0);
        row->setSpacing(du(4));
        if (ranking) {
            row->addWidget(new AssetImage(OVImgUtils::imgName(QStringLiteral("disconnect/nav_total.png")),
                                          QSizeF(du(16), du(16)), std::nullopt, this));
        }
        auto *label = new ElidedLabel(title,
                                      OVTextStyle{selected ? tokens.color_text_1() : tokens.color_text_8(), double(sp(14)),
                                                  selected ? 600 : 400, {}, {}},
                                      Qt::AlignLeft | Qt::AlignVCenter, this);
        label->setObjectName(QStringLiteral("railTitle"));
        row->addWidget(label, 1);
    }
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent *event) override {
        // The base paints first so that its background cannot cover the bar.
        TapCard::paintEvent(event);
        if (!selected_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OVThemeManager::shared().tokens().color_text_3());
        const int bar = du(16);
        // Centred on the row's height: if du() left its values unchanged, a bar of 16 in a row of
        // 50 would start at (50 - 16) / 2 = 17.
        painter.drawRoundedRect(QRectF(du(4), (height() - bar) / 2.0, du(3), bar), du(1.5), du(1.5));
    }

private:
    bool selected_;
};

QString rankBadge(int row) {
    if (row < 3) return OVImgUtils::imgName(QStringLiteral("disconnect/nav_%1.png").arg(row + 1));
    if (row == 4) return OVImgUtils::imgName(QStringLiteral("disconnect/nav_up.png"));
    return {};
}

// Built with the query of the route that opens it: {"id": category id} selects that category.
QVariantMap currentRouteParameters() {
    QVariantMap parameters;
    const QMap<QString, QString> &query = RouteParameters::current();
    // The values stay text: an id of 7 reaches the controller as the string "7", not as a number.
    for (auto it = query.cbegin(); it != query.cend(); ++it) parameters.insert(it.key(), it.value());
    return parameters;
}

// Constructed during static initialisation, when no route has been opened yet, so the query has to
// be read inside the lambda, at the moment the page is made.
const PageRegistration overTheWallNavigationRegistration(Routes::overTheWallNavigation,
                                    [] { return new OverTheWallNavigationPage(currentRouteParameters()); });

}  // namespace

OverTheWallNavigationPage::OverTheWallNavigationPage(QVariantMap routeParameters, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("overTheWallNavigationPage"));
    controller_ = new OverTheWallNavigationController(std::move(routeParameters), this);
    // An earlier portal page may already hold the entry, in which case this controller stays out
    // of the registry; the destructor allows for that.
    ControllerRegistry::shared().putIfAbsent(controller_);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(portalTitleBar(this));
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    railHolder_ = new QVBoxLayout;
    railHolder_->setContentsMargins(0, 0, 0, 0);
    body->addLayout(railHolder_);
    pager_ = new QStackedWidget(this);
    pager_->setObjectName(QStringLiteral("portalPager"));
    body->addWidget(pager_, 1);
    column->addLayout(body, 1);
    controller_->listen(this, OverTheWallNavigationController::kPageUpdate, [this] { rebuild(); });
    // Shows the state as it stands before loading, so the pager has its ranking page from the
    // start, even with no rows.
    rebuild();
    QPointer<OverTheWallNavigationController> controller(controller_);
    // Runs from the event loop, after the constructor has returned. The controller is the timer's
    // context, so the callback is dropped if the page, and the controller with it, is destroyed
    // first.
    QTimer::singleShot(0, controller_, [controller] {
        if (controller) startDetached(controller->onInit(), "load the portal page");
    });
}

OverTheWallNavigationPage::~OverTheWallNavigationPage() {
    // With two portal pages alive the entry may belong to the other one; removing it without this
    // comparison would take away that page's controller.
    if (ControllerRegistry::shared().find<OverTheWallNavigationController>() == controller_) {
        ControllerRegistry::shared().remove<OverTheWallNavigationController>();
    }
}

void OverTheWallNavigationPage::rebuild() {
    // Deleting the old rail also takes it out of railHolder_, so the new one does not end up
    // beside it. On the first call rail_ is null and the delete does nothing.
    delete rail_;
    rail_ = buildRail();
    railHolder_->addWidget(rail_);
    // The ranking is loaded once; its page is made again only when its rows changed.
    QWidget *ranking = pages_.value(0);
    // The "rows" property holds the count the page was built with: a ranking built with 0 rows
    // before loading is remade when 20 arrive, while a mere tab change keeps it and its scroll
    // position.
    if (!ranking || ranking->property("rows").toInt() != controller_->state().totalList.size()) {
        // Deletion also removes the widget from the pager; the replacement goes back in at index 0
        // and overwrites the cached pointer.
        delete ranking;
        ranking = buildRanking();
        pages_.insert(0, ranking);
        pager_->insertWidget(0, ranking);
    }
    showPage(controller_->state().currentIndex);
}

void OverTheWallNavigationPage::showPage(int index) {
    const QList<OverTheWallNavigationEntity> &tabs = controller_->state().tabs;
    // Tab 0 is the ranking. An index outside the tabs, or an empty tab list, falls back to it too,
    // so tabs.at() below stays in range.
    if (index <= 0 || index >= tabs.size()) {
        pager_->setCurrentWidget(pages_.value(0));
        return;
    }
    QWidget *page = pages_.value(index);
    if (!page) {
        const OverTheWallNavigationEntity &tab = tabs.at(index);
        OverTheWallNavigationChildController *child = children_.value(tab.id);
        if (!child) {
            // Owned by this page, so it outlives changes of tab; returning to a category finds it
            // in children_ and does not start its load again.
            child = new OverTheWallNavigationChildController(tab.id, tab.chidren, this);
            children_.insert(tab.id, child);
            startDetached(child->onInit(), "load a portal category");
        }
        page = new OverTheWallNavigationChildContent(*child, pager_);
        pages_.insert(index, page);
        pager_->addWidget(page);
    }
    pager_->setCurrentWidget(page);
}

QWidget *OverTheWallNavigationPage::buildRail() {
    auto *rail = new QWidget;
    rail->setObjectName(QStringLiteral("portalRail"));
    rail->setFixedWidth(du(kRailWidth));
    auto *rows = new QVBoxLayout(rail);
    rows->setContentsMargins(0, du(4), 0, du(4));
    rows->setSpacing(0);
    const OverTheWallNavigationState &state = controller_->state();
    for (int i = 0; i < state.tabs.size(); ++i) {
        auto *row = new RailRow(state.tabs.at(i).title, i == 0, i == state.currentIndex, rail);
        row->setObjectName(QStringLiteral("railRow_%1").arg(i));
        // The row passes on its position, which matches its index in state.tabs because both come
        // from the same loop.
        connect(row, &TapCard::tapped, controller_, [this, i] { controller_->scrollPage(i); });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    QScrollArea *scroll = contentScrollArea(rail, this);
    scroll->setFixedWidth(du(kRailWidth));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setObjectName(QStringLiteral("portalRailScroll"));
    return scroll;
}

QWidget *OverTheWallNavigationPage::buildRanking() {
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(du(12), du(12), du(12), du(12));
    rows->setSpacing(du(10));
    const QList<QJsonObject> &entries = controller_->state().totalList;
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject &entry = entries.at(i);
        // The entry is an unparsed object, so a missing title or content becomes empty text; the
        // id is handed on as the service sent it.
        auto *row = new PortalEntryRow(entry.value(QStringLiteral("id")), entry.value(QStringLiteral("title")).toString(),
                                       entry.value(QStringLiteral("content")).toString(), 1, rankBadge(i), list);
        row->setObjectName(QStringLiteral("rankingRow_%1").arg(i));
        connect(row, &TapCard::tapped, controller_, [this, i] { controller_->tapRanking(i); });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    QScrollArea *scroll = contentScrollArea(list, pager_);
    scroll->setObjectName(QStringLiteral("rankingPage"));
    // Must be set on the widget that is returned, since rebuild() reads it from there.
    scroll->setProperty("rows", int(entries.size()));
    return scroll;
}

void OverTheWallNavigationPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), OVThemeManager::shared().tokens().color_bg_2());
    // Painted over the page colour at full height, so the rail's colour also fills whatever its
    // rows leave uncovered.
    painter.fillRect(QRect(0, 0, du(kRailWidth), height()), railColour());
}

}  // namespace ov

#include "moc_over_the_wall_navigation_page.cpp"
