#pragma once

#include <QList>
#include <QString>

#include "orvane/pages/node_list/node_model.h"

namespace ov {

class NodeListLogic;

// One line of the Mode And Locations list, as the list view shows it: the grouping flattened
// into rows, only the open groups' members included.
struct NodeRow {
    enum class Kind {
        AutomaticHeader,   // pinned: "Automatic Location & Favorites"
        Smart,             // the smart node
        FavouritesHeader,  // the favourites section's head line
        Favourite,         // one favourite
        FavouritesEmpty,   // no favourites: the empty view with its Refresh line
        CustomizedHeader,  // Customized Services
        CustomEmpty,       // no custom nodes: the contact panel
        Strip,             // the divider strip; it scrolls (pinned, it was an empty band)
        AllHeader,         // pinned: "All countries and regions"
        Area,              // an area head
        Country,           // a country head (regular or, with `custom`, customized)
        City,              // one node of an open country
        End,               // the space at the end
    };

    Kind kind = Kind::End;
    NodePtr node;           // the node or group head the row shows
    bool custom = false;    // under Customized Services
    bool expanded = false;  // a head whose group is open
    bool last = false;      // the last node of its list: no divider under it
    bool divider = false;   // a divider under the row
    bool cardTop = false;   // the row opens a card
    bool cardBottom = false;  // the row closes a card

    bool pinned() const { return kind == Kind::AutomaticHeader || kind == Kind::AllHeader; }
    bool onCard() const { return !pinned() && kind != Kind::Strip && kind != Kind::End; }
    // Rows whose contents are the same row, to tell a repaint from a new list.
    bool sameRow(const NodeRow &other) const;
};

// The rows the controller's state calls for right now. Pure: reads the controller, changes
// nothing.
QList<NodeRow> buildNodeRows(NodeListLogic &logic);

}  // namespace ov
