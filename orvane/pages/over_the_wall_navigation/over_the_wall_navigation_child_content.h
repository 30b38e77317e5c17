#pragma once

#include <QList>
#include <QWidget>

#include <optional>

#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_entity.h"

class QVBoxLayout;

namespace ov {

class OverTheWallNavigationChildController;

// One category's page inside the portal page: a list of its entries. The portal page keeps it,
// and `controller` with its list, until the portal page closes.
class OverTheWallNavigationChildContent : public QWidget {
    Q_OBJECT

public:
    OverTheWallNavigationChildContent(OverTheWallNavigationChildController &controller, QWidget *parent = nullptr);

    OverTheWallNavigationChildController &controller() const { return controller_; }

private:
    void rebuild();

    OverTheWallNavigationChildController &controller_;
    QWidget *list_ = nullptr;
    QVBoxLayout *column_;
};

}  // namespace ov
