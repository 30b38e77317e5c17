#pragma once

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "orvane/desktop/win_main_tabbar_view_logic.h"
#include "orvane/utils/event_bus.h"

namespace ov {

class DesktopTray;
class WinHoverLabel;
class WinMainRightPage;
class WinTabItem;

// The main window: the tab rail on the left (four tabs from the top, Mobile Download at the
// bottom), the right pane with the shown tab's navigator, the hover label over both, and the
// tray. The close button hides the window to the tray (minimises it where the desktop has no
// tray); quitting goes through the VPN service.
class WinMainTabbarViewPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRailWidth = 70;
    static constexpr int kItemPitch = 72;
    static constexpr int kLabelX = 60;
    static constexpr int kLabelTop = 60;

    explicit WinMainTabbarViewPage(QWidget *parent = nullptr);
    // Has what this page's first frame takes longest to draw, the home page's background at the
    // size it will have in `window` and the rail's icons and mark, drawn on workers beforehand,
    // and the memory of its fade in.
    static void prepareFirstFrame(const QWidget &window);
    // The home page's size when this page fills `window`.
    static QSize homePageSize(const QWidget &window);

    WinMainTabbarViewLogic *logic() const { return logic_; }
    DesktopTray *tray() const { return tray_; }
    WinHoverLabel *hoverLabel() const { return hover_; }
    WinMainRightPage *rightPane() const { return right_; }
    WinTabItem *item(int index) const { return items_.value(index); }

    // The hover label's top for item `index`.
    int hoverLabelTop(int index) const;
    // Quits from the tray: asks the home page to disconnect when connected, then leaves through
    // the VPN service.
    static QCoro::Task<void> exitApp();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void layoutRail();
    void rebuildRail();
    void placeHoverLabel();
    void updateTray();
    void onConnectionEvent();
    void onTrayItem(const QString &key);
    void showWindow();
    void onCloseRequested();

    QPointer<WinMainTabbarViewLogic> logic_;
    QList<WinTabItem *> items_;
    QWidget *mark_;
    WinMainRightPage *right_;
    WinHoverLabel *hover_;
    DesktopTray *tray_;
    bool shown_ = false;
    std::vector<EventSubscription> subscriptions_;
};

}  // namespace ov
