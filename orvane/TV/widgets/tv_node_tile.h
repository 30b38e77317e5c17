#pragma once

#include <QWidget>

#include "orvane/pages/node_list/node_list_state.h"

namespace ov {

class TvFlagImage;
class TvFocusAnimation;
class TvFocusItem;

// One country as the Servers row and the search page show it: the flag over the country name,
// drawn larger while focused, and a green dot on the country connected now.
class TvNodeTile : public QWidget {
    Q_OBJECT
public:
    explicit TvNodeTile(QWidget *parent = nullptr);

    TvFocusItem *focusItem() const { return item_; }
    const NodePtr &node() const { return node_; }
    void setNode(const NodePtr &node, bool current);
    bool isCurrent() const { return current_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeFlag();

    TvFocusItem *item_;
    TvFocusAnimation *focus_;
    TvFlagImage *flag_;
    NodePtr node_;
    bool current_ = false;
};

}  // namespace ov
