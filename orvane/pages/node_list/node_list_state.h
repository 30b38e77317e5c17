#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

#include "orvane/pages/node_list/node_model.h"

namespace ov {


// The node list's grouping and view state. The expansion maps and the tested groups live as
// long as the controller, so a refresh keeps what the user opened. UI thread only.
class NodeListState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int modeIndex() const { return modeIndex_; }  // 0 smart mode, 1 global proxy
    void setModeIndex(int index);
    double scrollOffset() const { return scrollOffset_; }
    void setScrollOffset(double offset);
    // Area heads and country heads, in display order.
    const NodeList &areaList() const { return areaList_; }
    void setAreaList(NodeList list);
    const NodeList &countryList() const { return countryList_; }
    void setCountryList(NodeList list);

    QHash<QString, bool> areaExpanded;           // by area name
    QHash<QString, bool> countryExpanded;        // by country code
    QHash<QString, bool> customCountryExpanded;  // by country code, under Customized Services
    // Groups whose first expansion started a latency test: "favorites", "customized", a country
    // code or "custom_" + a country code.
    QSet<QString> testedGroups;
    bool favoritesExpanded = false;
    bool customizedExpanded = false;

signals:
    void modeIndexChanged();
    void scrollOffsetChanged();
    void areaListChanged();
    void countryListChanged();

private:
    int modeIndex_ = 0;
    double scrollOffset_ = 0;
    NodeList areaList_;
    NodeList countryList_;
};

}  // namespace ov
