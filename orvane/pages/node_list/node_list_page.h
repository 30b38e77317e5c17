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

class QVariantAnimation;

namespace ov {

class NetworkPixmaps;
class NodeListLogic;
class StripShadow;
class NodeRowsModel;
class PageTitleBar;
class SliderSwitch;
class VPNManager;

// The list view of the Mode And Locations page: rows from the model, drawn by one delegate,
// only the visible ones costing anything. Pinned rows stay at the top once scrolled to, later
// ones stacked under earlier ones. Taps go to the page by row and place.
class NodeListView : public QListView {
    Q_OBJECT
public:
    NodeListView(NodeRowsModel &model, NodeRowDelegate &delegate, QWidget *parent = nullptr);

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

private:
    QList<std::pair<int, QRect>> pinnedRects() const;

    NodeRowsModel &model_;
    NodeRowDelegate &delegate_;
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
    StripShadow *shadow_;
    SliderSwitch *slider_;
    NodeListView *view_;
    QPropertyAnimation scrollAnimation_;
    QTimer animationTimer_;
    bool rebuildPending_ = false;
    QHash<QString, std::pair<NodePtr, QPointer<QVariantAnimation>>> slides_;
};

}  // namespace ov
