/*
 * Flattens the list state held by the logic object into the rows the view shows, top to bottom,
 * and decides when two rows count as the same. buildNodeRows() walks the favourites, the custom
 * group and then the areas, and a closed group contributes its head alone. Expansion flags and
 * provisional dividers are set while rows are appended; card edges come in a final pass, because
 * they depend on the neighbouring rows.
 */
#include "orvane/pages/node_list/node_rows.h"

#include "orvane/pages/node_list/node_list_logic.h"

namespace ov {

// Expansion, dividers and card edges count as well as the node, so opening a group makes a
// different list even when it has no members.
bool NodeRow::sameRow(const NodeRow &other) const {
    // The smart row is built on a new smart node each time.
    return kind == other.kind && (node == other.node || kind == Kind::Smart) && custom == other.custom && expanded == other.expanded &&
           last == other.last && divider == other.divider && cardTop == other.cardTop &&
           cardBottom == other.cardBottom;
}

namespace {

using Kind = NodeRow::Kind;

NodeRow row(Kind kind, NodePtr node = {}) {
    NodeRow r;
    r.kind = kind;
    r.node = std::move(node);
    return r;
}

// A country head and, when its group is open, its nodes.
void addCountry(QList<NodeRow> &rows, const NodePtr &head, bool custom, const NodeListState &state) {
    // Each part has its own map, so one country can be open under Customized Services and closed
    // under its area.
    const auto &map = custom ? state.customCountryExpanded : state.countryExpanded;
    NodeRow country = row(Kind::Country, head);
    country.custom = custom;
    country.expanded = map.value(head->country());
    country.divider = !country.expanded;
    rows << country;
    if (!country.expanded) return;
    const NodeList &members = head->subNodes();
    const QString lastIp = members.isEmpty() ? QString() : members.last()->ip();
    for (const NodePtr &member : members) {
        NodeRow city = row(Kind::City, member);
        city.custom = custom;
        city.last = member->ip() == lastIp;
        city.divider = !city.last;
        rows << city;
    }
}

// Marks the first and last rows of each run of card rows.
void shapeCards(QList<NodeRow> &rows) {
    // With AutomaticHeader, Smart, a closed FavouritesHeader and Strip, row 1 gets cardTop and row
    // 2 cardBottom; row 2's divider, set while building, is cleared because a card's closing row
    // has none. A card row alone between two others that are not on a card gets both edges.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!rows[i].onCard()) continue;
        rows[i].cardTop = i == 0 || !rows[i - 1].onCard();
        rows[i].cardBottom = i + 1 == rows.size() || !rows[i + 1].onCard();
        if (rows[i].cardBottom) rows[i].divider = false;
    }
}

}  // namespace

QList<NodeRow> buildNodeRows(NodeListLogic &logic) {
    const NodeListState &state = logic.state();
    QList<NodeRow> rows;
    rows.reserve(64);
    rows << row(Kind::AutomaticHeader);

    NodeRow smart = row(Kind::Smart, std::make_shared<NodeModel>());
    smart.divider = true;
    rows << smart;

    NodeRow favouritesHeader = row(Kind::FavouritesHeader);
    favouritesHeader.expanded = state.favoritesExpanded;
    favouritesHeader.divider = !state.favoritesExpanded;
    rows << favouritesHeader;
    if (state.favoritesExpanded) {
        const NodeList &favourites = logic.favoriteNodes();
        if (favourites.isEmpty()) rows << row(Kind::FavouritesEmpty);
        const QString lastIp = favourites.isEmpty() ? QString() : favourites.last()->ip();
        for (const NodePtr &favourite : favourites) {
            NodeRow r = row(Kind::Favourite, favourite);
            r.last = favourite->ip() == lastIp;
            r.divider = true;  // the Customized Services line follows
            rows << r;
        }
    }

    // With no group, Strip follows the favourites part directly, and shapeCards() then takes away
    // any divider its last row was given.
    if (const NodePtr &group = logic.customGroup()) {
        NodeRow customized = row(Kind::CustomizedHeader, group);
        customized.expanded = state.customizedExpanded;
        rows << customized;
        if (state.customizedExpanded) {
            if (group->subCountries().isEmpty()) rows << row(Kind::CustomEmpty);
            for (const NodePtr &head : group->subCountries()) addCountry(rows, head, true, state);
        }
    }

    rows << row(Kind::Strip) << row(Kind::AllHeader);
    for (const NodePtr &area : state.areaList()) {
        NodeRow r = row(Kind::Area, area);
        r.expanded = state.areaExpanded.value(area->area());
        r.divider = !r.expanded;
        rows << r;
        if (!r.expanded) continue;
        for (const NodePtr &head : area->subCountries()) addCountry(rows, head, false, state);
    }
    rows << row(Kind::End);
    shapeCards(rows);
    return rows;
}

}  // namespace ov
