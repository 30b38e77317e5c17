/*
 * Shows one category's entries as a scrolling column of tappable rows. The constructor draws the
 * controller's current list and listens for its list update; each update throws the old scroll
 * area away and builds a new one. A row passes on only its index, which the controller looks up in
 * the same list.
 */
#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_child_content.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "orvane/pages/over_the_wall_navigation/over_the_wall_navigation_child_controller.h"
#include "orvane/pages/over_the_wall_navigation/portal_parts.h"
#include "orvane/utils/design_units.h"

namespace ov {

OverTheWallNavigationChildContent::OverTheWallNavigationChildContent(OverTheWallNavigationChildController &controller,
                                                                     QWidget *parent)
    : QWidget(parent), controller_(controller), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("categoryPage_%1").arg(controller.state().parentId));
    column_->setContentsMargins(0, 0, 0, 0);
    controller_.listen(this, OverTheWallNavigationChildController::kListUpdate, [this] { rebuild(); });
    // Draws what the controller already holds, since children given to it at construction are
    // never announced by an update.
    rebuild();
}

void OverTheWallNavigationChildContent::rebuild() {
    // Null on the first call, which delete ignores. Later it destroys the old rows at once and
    // takes the area out of the column, so a row's tap handler must not directly cause a list
    // update.
    delete list_;
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(du(12), du(12), du(12), du(12));
    rows->setSpacing(du(10));
    const QList<OverTheWallNavigationEntity> &entries = controller_.state().list;
    for (int i = 0; i < entries.size(); ++i) {
        const OverTheWallNavigationEntity &entry = entries.at(i);
        auto *row = new PortalEntryRow(QJsonValue(entry.id), entry.title, entry.content, 2, QString(), list);
        row->setObjectName(QStringLiteral("categoryRow_%1").arg(i));
        // The index is captured by value and stays right because rows are rebuilt whenever a list
        // update is sent.
        connect(row, &TapCard::tapped, &controller_, [this, i] { controller_.tapEntry(i); });
        rows->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay at the top.
    rows->addStretch(1);
    list_ = contentScrollArea(list, this);
    column_->addWidget(list_);
}

}  // namespace ov

#include "moc_over_the_wall_navigation_child_content.cpp"
