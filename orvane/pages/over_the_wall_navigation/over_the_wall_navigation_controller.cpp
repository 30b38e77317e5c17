/*
 * Loads the ranking and then the tabs, drops the hidden tabs and selects the one the route names.
 * The ranking enters state_ as soon as it is read, while the tabs are built in a local list and
 * put in place only when complete. The selection comes after that, because scrollPage checks its
 * index against the tabs in state_. Leaving early sends no page update.
 */
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_controller.h"

#include <QJsonArray>
#include <QPointer>

#include "orvane/net_req/ov_all_req.h"
#include "orvane/pages/over_the_wall_navigation/navigation_store.h"
#include "orvane/route/link_policy.h"
#include "orvane/widgets/ov_loading.h"

namespace ov {

OverTheWallNavigationController::OverTheWallNavigationController(QVariantMap routeParameters, QObject *parent)
    : OVLogic(parent), parameters_(std::move(routeParameters)) {}

OverTheWallNavigationController::~OverTheWallNavigationController() = default;

QCoro::Task<void> OverTheWallNavigationController::onInit() {
    QPointer<OverTheWallNavigationController> self(this);
    loading_ = std::make_unique<OVLoadingTicket>();
    state_.hideList = NavigationStore::hideList();
    try {
        const QVariant total = co_await OVAllReq::getNavigationByTotalsort();
        if (!self) co_return;
        const QJsonValue ranking = QJsonValue::fromVariant(total);
        // Without a ranking array the tabs are not requested at all.
        if (!ranking.isArray()) {
            loading_.reset();
            co_return;
        }
        QList<QJsonObject> entries;
        for (const QJsonValue &entry : ranking.toArray())
            if (entry.isObject()) entries << entry.toObject();
        state_.totalList = std::move(entries);

        QList<OverTheWallNavigationEntity> categories = co_await OVAllReq::getOverTheWallNavigationList(0);
        if (!self) co_return;
        OverTheWallNavigationEntity ranked;
        ranked.title = kRankingTitle;
        // The ranking comes first, so with nothing hidden the first category is tab 1.
        QList<OverTheWallNavigationEntity> tabs{ranked};
        tabs << categories;
        for (qint64 hidden : state_.hideList) {
            tabs.removeIf([hidden](const OverTheWallNavigationEntity &tab) { return tab.id == hidden; });
        }
        state_.tabs = std::move(tabs);
    } catch (...) {
        // Reported by the request layer; the page keeps what it shows.
        if (self) loading_.reset();
        co_return;
    }
    const QString wanted = parameters_.value(QStringLiteral("id")).toString();
    // Searched after the hidden tabs are gone, so the index counts visible tabs: with categories
    // 1, 2, 3 and 2 hidden, "3" is found at index 2. An id that matches no tab leaves the
    // selection as it was.
    if (!wanted.isEmpty()) {
        for (int i = 0; i < state_.tabs.size(); ++i) {
            if (QString::number(state_.tabs.at(i).id) == wanted) {
                scrollPage(i);
                break;
            }
        }
    }
    // scrollPage sends an update only when the selection changes, so the loaded data needs this
    // one.
    update({kPageUpdate});
    loading_.reset();
}

void OverTheWallNavigationController::scrollPage(int index) {
    // With no tabs loaded, every index is out of range and ignored.
    if (index == state_.currentIndex || index < 0 || index >= state_.tabs.size()) return;
    state_.currentIndex = index;
    update({kPageUpdate});
}

void OverTheWallNavigationController::clickItem(const QJsonValue &id) { NavigationStore::reportClick(id); }

void OverTheWallNavigationController::onSupportChat() { LinkPolicy::supportChat(); }

// The index refers to totalList, not to the tabs. An id that is not a whole number only skips the
// report; the address is still opened.
void OverTheWallNavigationController::tapRanking(int index) {
    if (index < 0 || index >= state_.totalList.size()) return;
    const QJsonObject entry = state_.totalList.at(index);
    clickItem(entry.value(QStringLiteral("id")));
    LinkPolicy::open(entry.value(QStringLiteral("url")).toString());
}

}  // namespace ov

#include "moc_over_the_wall_navigation_controller.cpp"
