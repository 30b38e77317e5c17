#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>

#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_state.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

class OVLoadingTicket;

// The portal page's controller, alive while its page is: loads the ranking and the tabs once,
// selects the tab the route asks for, and opens the entries. Views rebuild on "page".
class OverTheWallNavigationController : public OVLogic {
    Q_OBJECT

public:
    static inline const QString kPageUpdate = QStringLiteral("page");
    static inline const QString kRankingTitle = QStringLiteral("总榜");

    // `routeParameters` may hold "id": the category whose tab is selected once loaded.
    explicit OverTheWallNavigationController(QVariantMap routeParameters = {}, QObject *parent = nullptr);
    ~OverTheWallNavigationController() override;

    OverTheWallNavigationState &state() { return state_; }

    // Loads the ranking and the tabs; any failure keeps what shows (no tabs, an empty ranking).
    // Never raises.
    QCoro::Task<void> onInit();
    // Selects tab `index` and its page.
    void scrollPage(int index);
    void clickItem(const QJsonValue &id);
    void onSupportChat();
    // Reports the ranking entry's tap and opens its address.
    void tapRanking(int index);

private:
    OverTheWallNavigationState state_;
    QVariantMap parameters_;
    std::unique_ptr<OVLoadingTicket> loading_;
};

}  // namespace ov
