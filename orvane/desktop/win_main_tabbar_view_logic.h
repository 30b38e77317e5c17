#pragma once

#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <vector>

#include "orvane/route/shell_tabs.h"
#include "orvane/utils/event_bus.h"
#include "orvane/utils/ov_logic.h"

namespace ov {

// The right pane's page: which tab's navigator it shows.
class WinMainRightLogic : public OVLogic {
    Q_OBJECT

public:
    static WinMainRightLogic *obtain();

    int page() const { return page_; }
    // Shows page `index` at once, without animation.
    void jumpToPage(int index);

signals:
    void pageChanged(int index);

private:
    int page_ = 0;
};

struct WinMainTabbarViewState {
    int selectedIndex = 0;
    // The Mine tab's red dot.
    bool hasMineBridge = false;
};

// The main window's controller: the selected tab, the rail's titles, the hovered rail item and
// the Mine dot. It is the shell's ShellTabs: other screens switch tabs and open pages through
// it. One for the process. UI thread only.
class WinMainTabbarViewLogic : public OVLogic, public ShellTabs {
    Q_OBJECT

public:
    // Rail items rebuild (icons, dots).
    static inline const QString kRailId = QStringLiteral("rail");
    // The hovered item changed.
    static inline const QString kHoverId = QStringLiteral("hover");
    static constexpr int kNoHover = -100;
    static constexpr int kItemCount = 5;
    static constexpr int kMobileDownloadIndex = 4;

    WinMainTabbarViewLogic();

    // The registered controller, registering one when none is.
    static WinMainTabbarViewLogic *obtain();

    WinMainTabbarViewState state;

    // The five rail titles in the language in force.
    static QStringList titles();
    int hoveredIndex() const { return hovered_; }
    void setHoveredIndex(int index);
    WinMainRightLogic *right();

    // Once, right after it is registered.
    void onInit();
    QCoro::Task<void> setHasMineBridge();
    // Asks the rail items to rebuild.
    void refreshRail() { update({kRailId}); }
    // A tap on rail item `index`.
    QCoro::Task<void> tapItem(int index);
    // The mobile download page: the first web base, "download?lang=" and the language tag.
    static QString mobileDownloadLink();

    // ShellTabs
    void toDesktopHomePage() override { select(0); }
    void toDesktopNodesPage() override { select(1); }
    void toDesktopProfilePage() override { select(2); }
    void toDesktopNoticePage() override { select(3); }
    void toNamed(const QString &route) override;
    int selectedIndex() const override { return state.selectedIndex; }

private:
    void select(int index);
    QCoro::Task<void> onUserInfoChanged();

    QPointer<WinMainRightLogic> right_;
    int hovered_ = kNoHover;
    std::vector<EventSubscription> subscriptions_;
};

}  // namespace ov
