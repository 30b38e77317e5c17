#pragma once

#include <QHash>
#include <QVariantMap>
#include <QWidget>

class QStackedWidget;
class QVBoxLayout;

namespace ov {

class OverTheWallNavigationController;
class OverTheWallNavigationChildController;

// The portal page ("/overTheWallNavigation"): a rail of tabs (the overall ranking, then the
// categories) beside the selected tab's list. Category pages are built when first selected and
// kept, with their controllers, until this page closes. The page area follows the rail only:
// it cannot be dragged to another page, so the two never disagree.
class OverTheWallNavigationPage : public QWidget {
    Q_OBJECT

public:
    // `routeParameters` may hold "id": the category to select.
    explicit OverTheWallNavigationPage(QVariantMap routeParameters = {}, QWidget *parent = nullptr);
    ~OverTheWallNavigationPage() override;

    OverTheWallNavigationController &controller() const { return *controller_; }
    QStackedWidget *pager() const { return pager_; }
    // The category pages built so far, by category id.
    const QHash<qint64, OverTheWallNavigationChildController *> &children() const { return children_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void showPage(int index);
    QWidget *buildRail();
    QWidget *buildRanking();

    OverTheWallNavigationController *controller_;
    QHash<qint64, OverTheWallNavigationChildController *> children_;
    QHash<int, QWidget *> pages_;
    QWidget *rail_ = nullptr;
    QStackedWidget *pager_ = nullptr;
    QVBoxLayout *railHolder_;
};

}  // namespace ov
