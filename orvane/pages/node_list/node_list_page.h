#pragma once

#include <QHash>
#include <QListView>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "orvane/pages/node_list/node_list_scroller.h"
#include "orvane/pages/node_list/node_row_delegate.h"
#include "orvane/pages/node_list/strip_shadow.h"

class QVariantAnimation;

namespace ov {

class NetworkPixmaps;
class NodeListLogic;
class NodeRowsModel;
class PageTitleBar;
class SliderSwitch;
class VPNManager;

// The list view of the Mode And Locations page: rows from the model, drawn by one delegate,
// only the visible ones costing anything. Pinned rows stay at the top once scrolled to, later
// ones stacked under earlier ones; once scrolled, the strip above casts its shadow on the list.
// The view paints all of it itself and is opaque, so a scroll step moves the pixels drawn and
// paints only the band it uncovers, the pinned rows and the shadow. Taps go to the page by row
// and place.
class NodeListView : public QListView {
    Q_OBJECT
public:
    NodeListView(NodeRowsModel &model, NodeRowDelegate &delegate, QWidget *parent = nullptr);

    void setShadowColor(const QColor &color);
    // The shadow shows (the list is scrolled).
    bool shadowed() const;

    // The height the pinned rows cover at the top now.
    int pinnedHeight() const;
    // Where `row` is drawn now, pinned rows at their pinned place.
    QRect rowRect(int row) const;
    // The row drawn at `point` (viewport coordinates), pinned rows first; -1 for none.
    int rowAt(const QPoint &point) const;

signals:
    void rowTapped(int row, QPoint point);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QList<std::pair<int, QRect>> pinnedRects() const;
    // Where the pinned rows and the shadow are drawn at the present offset.
    QRegion overlay() const;

    NodeRowsModel &model_;
    NodeRowDelegate &delegate_;
    StripShadow shadow_;
    QRegion painted_;  // where the last paint put the overlay; moved along with the pixels
    int pressedRow_ = -1;
};

// The Mode And Locations page: the mode slider over one scrolling list of the smart row, the
// favourites, the customized services and every area, country and node. Everything it shows
// comes from NodeListLogic; every tap goes to it.
class NodeListPage : public QWidget, public NodeListScroller {
    Q_OBJECT
public:
    explicit NodeListPage(QWidget *parent = nullptr);
    ~NodeListPage() override;

    NodeListView *listView() const { return view_; }
    NodeRowsModel &rowsModel() const { return *model_; }
    NodeRowDelegate &delegate() const { return *delegate_; }
    SliderSwitch *slider() const { return slider_; }
    const NodeRowContext &context() const { return context_; }
    // The strip under the title casts its shadow (the list is scrolled).
    bool stripShadowed() const;
    // The latency buttons the visible rows show.
    int latencyButtonCount() const;
    // Taps `row` at its `hit` place, as a finger would.
    void tapRow(int row, NodeRowHit hit = NodeRowHit::Row);

    // NodeListScroller
    bool attached() const override;
    double offset() const override;
    double maxOffset() const override;
    void animateTo(double offset, std::chrono::milliseconds duration) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();
    void scheduleRebuild();
    void rebuild();
    void refreshContext();
    void onTap(int row, QPoint point);
    void act(int row, NodeRowHit hit);
    void slideOut(const NodePtr &favourite);
    void updateAnimationTimer();
    void restoreOffset();
    void requestFocusSoon(std::chrono::milliseconds delay);

    NodeListLogic &logic_;
    VPNManager &manager_;
    NodeRowContext context_;
    std::unique_ptr<NodeRowsModel> model_;
    NetworkPixmaps *network_;
    NodeRowDelegate *delegate_;
    PageTitleBar *title_;
    QWidget *strip_;
    SliderSwitch *slider_;
    NodeListView *view_;
    QPropertyAnimation scrollAnimation_;
    QTimer animationTimer_;
    bool rebuildPending_ = false;
    QHash<QString, std::pair<NodePtr, QPointer<QVariantAnimation>>> slides_;
};

}  // namespace ov
